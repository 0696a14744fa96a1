#pragma once
// What the import panel asks of the window beyond what every page shares: the play button's look and
// the scrub slider's moves, which serve the import page and the edit room, and which the window
// hands to the page shown.

class QObject;

namespace qb::document {

class ImportPanelHost {
public:
    // The play button of the page shown (the import page's while its step button is on) shows
    // Play when `paused`, else Pause.
    virtual void setPlayButton(bool paused) = 0;
    // The scrub slider (the import panel's, which the edit room's player follows too) moved: the
    // page shown follows it. `sender` is the slider when the user moved it.
    virtual void timeLineMoved(QObject* sender) = 0;

protected:
    ~ImportPanelHost() = default;
};

}  // namespace qb::document
