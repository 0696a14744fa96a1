#pragma once
// What every page of the project window may ask of the window that made it, naming no other
// page: the page shown, its play button and steps, the export step, the tutorials; and what the
// window hands on to its document: the edited flag, undo, the storyboard, the main thread. What
// one page alone asks is in its own host interface, beside it; what it asks of another page,
// that page's face answers.

#include "app/document/PageAndMonitor.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GlobalCallerCallTarget;
class QBMediaPlayerEventsHandlerDelegate;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListStoryboard;
class QObject;
class QPushButton;
class QString;
class SourceTemporalControlAppDelegate;
namespace qb::platform {
class Executor;
}

namespace qb::document {

// How the timeline takes a storyboard the document adopts: selecting the entry under the play
// head, keeping its selection, or not at all (it made the storyboard itself).
enum class TimelineTakes { SelectingUnderPlayHead, KeepingSelection, AlreadyHolding };

// The tutorials of the window: the import page's, and the edit room's, which follows the template
// the template browser loads.
enum class Tutorial { Import, Edit };

// The document's receiver of the engine's notices and of the views' events, as the player's
// objects take it; all empty while the document has made none.
struct EngineReceivers {
    std::shared_ptr<GlobalCallerCallTarget> notices;
    std::shared_ptr<QBMediaPlayerEventsHandlerDelegate> pictureEvents;
    SourceTemporalControlAppDelegate* trimBar = nullptr;
};

class ProjectPageHost {
public:
    virtual Page activePage() const = 0;
    virtual void setDocumentModified(bool modified) = 0;
    // One undo state; without `force` only when the storyboard reports a change.
    virtual void pushUndoStateForcingPush(bool force) = 0;
    // Answers 0, or the player's refusal, in which case nothing changed.
    virtual int adoptPlayList(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next, TimelineTakes how) = 0;
    virtual void showExportButtonIfAppropriate() = 0;
    // The export step of the step bar: enabled while there is something to export; an export
    // started leaves its check.
    virtual void setExportStepEnabled(bool enabled) = 0;
    virtual void uncheckExportStep() = 0;
    // Writes the project as an edit template package at the URL, leaving the project's own file
    // and edited state as they are.
    virtual bool writeTemplatePackage(const QUrl& url, QString* error) = 0;
    // The player stopped and the play button of the page shown paused.
    virtual void setPlayerSpeedZeroAndPlayButtonPaused() = 0;
    virtual qb::platform::Executor* mainThread() = 0;
    // A clip's settings or the colour database changed: the clip being edited is drawn again,
    // and the project is edited.
    virtual void refreshMedia(QObject* sender, const QString& key) = 0;
    // The tutorial as its page runs it: shown unless its setting says the user has seen it (the
    // edit tutorial's run opens the template browser either way).
    virtual void runTutorial(Tutorial which) = 0;
    // Play or pause on the page shown; `sender` is the button, menu item or key's view.
    virtual void playPausePressed(QObject* sender) = 0;
    // The play button of the page shown and the menu's Play/Pause item show `playing`.
    virtual void updatePlayPauseButtonState(bool playing) = 0;
    // One frame forwards or backwards on the page shown.
    virtual void singleStepFrame(bool forward) = 0;

protected:
    ~ProjectPageHost() = default;
};

}  // namespace qb::document
