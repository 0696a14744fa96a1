#pragma once
// What the bins ask of the window beyond what every page shares: the commands that act on the
// page shown, and the edit room's player and time fields, which the document holds.

#include <QString>

#include <cstdint>

class QTableWidget;

namespace qb::document {

class BinsHost {
public:
    // Edit > Delete, for the page shown.
    virtual void deleteSelection() = 0;
    // The edit bin's selected clips put on the storyboard at the play head, as a drop there would.
    virtual void putSelectedEditBinClipsOnStoryboard() = 0;
    // Whether `table` is one of the edit room's clip settings tables, whose rows hold live panels.
    virtual bool isClipSettingsTable(const QTableWidget* table) const = 0;
    // The edit room shown for a clip the bins show in it: the template browser does not open by
    // itself over the clip.
    virtual void showEditRoom() = 0;
    // The clip being edited is gone: the player, the trim bar, the time fields and the settings
    // let go of it, and the play button shows Play.
    virtual void letGoOfEditedClip() = 0;
    // The edit room's play head at `frame` of the clip shown, `position` (0 to 1) along it.
    virtual void moveEditRoomPlayHead(std::int64_t frame, double position) = 0;
    // The project or template package a path names; empty for anything else.
    virtual QString packageOfPath(const QString& path) = 0;

protected:
    ~BinsHost() = default;
};

}  // namespace qb::document
