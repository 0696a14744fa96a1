#pragma once
// What a page of the project window may ask of the document it belongs to, naming no other page:
// first what every page asks (the page shown, the edited flag, undo, the storyboard, the export
// button, the play buttons, the main thread, the tutorials, full screen), then, grouped by the page
// that asks, what one page needs of the rest of the window.

#include "app/document/PageAndMonitor.h"

#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GlobalCallerCallTarget;
class QBMediaPlayerEventsHandlerDelegate;
class QBObjCMediaPlayerAudiblizer;
class QBObjCMediaPlayerPlayList;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListStoryboard;
class QBObjCMediaPlayerSerializationObject;
class QDialog;
class QItemSelectionModel;
class QKeyEvent;
class QObject;
class QPushButton;
class QRect;
class QString;
class QTableWidget;
class QWidget;
class SourceTemporalControlAppDelegate;
class ZV_StudioNSScrollViewPlayListUIControlOpenGL;
namespace qb {
class QBMovieView;
class TemplateInfoWindowController;
class ViewerDelegate;
class ZQSConvertItem;
class ZQSWorkQueueThumbnail;
struct VolumeInfo;
}
namespace qb::corrections {
class PresetListModel;
}
namespace qb::panels {
class expandableLook;
class expandablePanel;
}
namespace qb::platform {
class Executor;
}

namespace qb::document {

class PackageContents;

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
    // The edit bin's clip when exactly one of its rows is selected; null otherwise.
    virtual std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> singleSelectedEditBinClip() = 0;
    // The volume that holds a folder, as the conversions read it; none when unknown.
    virtual std::optional<qb::VolumeInfo> volumeForFolder(const std::string& folder) = 0;
    // Writes the project as an edit template package at the URL, leaving the project's own file
    // and edited state as they are.
    virtual bool writeTemplatePackage(const QUrl& url, QString* error) = 0;
    // A play button shows what a click does next: Play while stopped, Pause while playing.
    virtual void showPlayButton(QPushButton* button, bool playing) = 0;
    // The player stopped and the play button of the page shown paused.
    virtual void setPlayerSpeedZeroAndPlayButtonPaused() = 0;
    virtual qb::platform::Executor* mainThread() = 0;
    // A clip's settings or the colour database changed: the clip being edited is drawn again,
    // and the project is edited.
    virtual void refreshMedia(QObject* sender, const QString& key) = 0;
    // The tutorial as its page runs it: shown unless its setting says the user has seen it (the
    // edit tutorial's run opens the template browser either way).
    virtual void runTutorial(Tutorial which) = 0;
    // Whether the window is in full screen, in either form: the edit room's picture or the import
    // page's movie filling the screen.
    virtual bool isFullScreen() const = 0;

    // Asked by the monitor outputs and full screen.
    // The correction panels' rows take their heights again: a panel opened or closed, or the 3D
    // panel shown or hidden with a stereo view mode.
    virtual void relayoutCorrectionPanels() = 0;

    // Asked by the colour databases.
    // The edit room's selection over the preset list: a tile chosen applies its preset.
    virtual QItemSelectionModel* presetTileSelection() = 0;


    // Asked by the edit room's player.
    // The edit bin's table and the edit room's import button, which the room's Tab order starts with.
    virtual QWidget* editBinView() = 0;
    virtual QWidget* editRoomImportButton() = 0;
    virtual EngineReceivers engineReceivers() = 0;
    // From now on the engine's notices reach nothing.
    virtual void detachEngineReceivers() = 0;
    // The storyboard view's delegate (the engine receiver, under both of its faces) set or cleared.
    virtual void delegateStoryboardView(ZV_StudioNSScrollViewPlayListUIControlOpenGL& view, bool on) = 0;
    // Runs now what the timeline and its views still have queued for the main thread.
    virtual void drainMainThread() = 0;
    // The application's sound output; null when there is none.
    virtual std::shared_ptr<QBObjCMediaPlayerAudiblizer> applicationAudioOutput() = 0;
    // The player's picture shows the view mode the main pop-up shows.
    virtual void showMainViewMode() = 0;
    // The monitors let go of the player's pictures, before the player goes.
    virtual void releaseMonitorPictures() = 0;
    // The delegate of the viewers, which full screen answers.
    virtual qb::ViewerDelegate* viewerDelegate() = 0;
    // Full screen's floating edit bin shown or hidden.
    virtual void showEditBinOverlay(bool shown) = 0;
    // Escape: full screen left, if it is on.
    virtual void leaveFullScreen() = 0;
    // The import page's preview one speed faster or slower.
    virtual void changePreviewSpeed(bool faster) = 0;
    // The import page's preview stopped, its play button showing Play.
    virtual void stopPreview() = 0;
    // Where the scrub slider's knob stands, 0 to 1 along it; the edit room's player follows it.
    virtual double scrubSliderPosition() const = 0;
    // The edit menu's In or Out on the import page: the import panel's in or out point at the
    // scrub slider's place.
    virtual void setImportPoint(bool in) = 0;
    // Play or pause on the page shown; `sender` is the button, menu item or key's view.
    virtual void playPausePressed(QObject* sender) = 0;
    // One frame forwards or backwards on the page shown.
    virtual void singleStepFrame(bool forward) = 0;
    // The play button of the page shown and the menu's Play/Pause item show `playing`.
    virtual void updatePlayPauseButtonState(bool playing) = 0;
    // The edited item's in or out point at the play head.
    virtual void setEditedItemPoint(bool in, QObject* sender) = 0;
    // Before the storyboard's selection changes: the entry taken out for editing goes back.
    virtual void handBackEditedItem() = 0;
    // The reset button enabled as the edited item's settings allow.
    virtual void enableResetALLButtonIfAppropriate() = 0;
    // The loop button shows the loop state, enabled or not.
    virtual void updateLoopButtonStatus(bool enabled) = 0;
    // The storyboard's automatic undo states on or off (off during a drag on the picture).
    virtual void setAutoPushingUndoState(bool on) = 0;
    // The preset tiles drawn again for the frame shown.
    virtual void refreshPresetTiles() = 0;
    // A click on the storyboard leaves no edit-bin row selected.
    virtual void clearEditBinSelection() = 0;

    // Asked by the edit room.
    // A clip chosen in the edit bin: in full screen, the floating panels shown come to the front again.
    virtual void raiseFloatingPanels() = 0;
    // The player at `speed`; a speed other than 0 pauses every other window that plays first.
    virtual void setPlayerSpeedAndNotify(int speed) = 0;
    // The next click on the player's picture picks the white-balance colour.
    virtual void pickWhiteBalanceWithNextClick() = 0;
    // The preset tiles drawn again once the play head has come to rest.
    virtual void refreshPresetTilesWhenPlayHeadRests() = 0;
    // The player view's picture redrawn at its size, when there is a player view.
    virtual void redrawPlayerPicture() = 0;
    // The import page's preview controls enabled or not.
    virtual void setPreviewControlsEnabled(bool enabled) = 0;
    // The document holds the storyboard the timeline made, even if the player refuses it.
    virtual void holdTimelineStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next) = 0;
    // The edit room's import: its own open panel, whatever page is shown.
    virtual void importEditRoomFiles() = 0;
    // The storyboard's template, if it came from one, given back, its description emptied.
    virtual void releaseStoryboardTemplate() = 0;
    // The timeline made a new storyboard: the template lock is the one it carries.
    virtual void setTemplateLocked(bool locked) = 0;
    // The bins hear of the changes of the item taken out for editing (a title's text).
    virtual void watchEditedItem(const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& item) = 0;
    // A clip added to the edit bin.
    virtual void addEditBinClip(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip) = 0;
    // A clip with a single picture: the monitors on a stereo view mode show the left eye.
    virtual void fallBackToLeftEye() = 0;
    // The edited item's settings loaded as it is chosen, which is no change of the project.
    virtual void loadChosenItemSettings() = 0;
    // Nothing to show: the scrub slider's marks at its ends and its knob, the play head's time
    // and the in and out times at the start.
    virtual void showTransportAtStart() = 0;
    // The colour databases' preset list, which the preset tiles show; null before the window's set-up.
    virtual qb::corrections::PresetListModel* presetList() = 0;

    // Asked by full screen.
    // A key the viewers hand on, to the window's key table.
    virtual void keyDown(QKeyEvent* event) = 0;
    // The edit bin's selected rows.
    virtual std::vector<std::size_t> selectedEditBinRows() = 0;
    // The whole-screen picture goes and the player view's own comes back, when there is one.
    virtual void endWholeScreenPicture() = 0;
    // The edit room's Tab order made again, for the views back from full screen.
    virtual void orderEditRoomTabs() = 0;
    // The control with the keys: a widget, or the place of the picture or the storyboard while
    // its native window has them.
    virtual QWidget* keyHolder() = 0;
    // The keys given to `holder`, its window brought to the front; null gives them to the picture.
    virtual void giveKeysTo(QWidget* holder) = 0;
    // The import panel's preview, which goes full screen itself on the import page.
    virtual qb::QBMovieView* importPreview() = 0;
    // The edit room's correction panels of a clip with sound and its look panel (null: not made
    // yet), which the floating panels show.
    virtual const std::vector<std::shared_ptr<qb::panels::expandablePanel>>& audioVideoCorrectionPanels() = 0;
    virtual qb::panels::expandableLook* lookCorrectionPanel() = 0;

protected:
    ~ProjectPageHost() = default;
};

}  // namespace qb::document
