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

// Where the import panel's slider stands: its play head and its in and out marks.
struct SliderMarks {
    int playHead = 0;
    std::int32_t in = 0;
    std::int32_t out = 0;
};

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

    // Asked by the bins.
    // Edit > Delete, for the page shown.
    virtual void deleteSelection() = 0;
    // The edit bin's selected clips put on the storyboard at the play head, as a drop there would.
    virtual void putSelectedEditBinClipsOnStoryboard() = 0;
    // The conversion list's jobs, whose rows the bins count.
    virtual const std::vector<std::shared_ptr<qb::ZQSConvertItem>>& conversionJobs() const = 0;
    // The conversion list's table, the conversion queue's, whose rows the bins dress with theirs.
    virtual QTableWidget* conversionListTable() const = 0;
    // Files dropped on the import page: `dropped` as they came, `walk` what finds the paths of
    // the media files in them (run on the import's worker, asking its watch at every entry met,
    // which stops it with false), which the import takes to their camera files (none: nothing to
    // import, which the user is told), `folderURL` the one folder dropped (empty otherwise).
    using DropWalk = std::function<std::optional<std::vector<std::string>>(const std::function<bool()>& watch)>;
    virtual void importDroppedFiles(const QString& folderURL, DropWalk walk, const QList<QUrl>& dropped) = 0;
    // Where clips made from files finish loading.
    virtual qb::platform::Executor& clipMainThread() = 0;
    // Whether `table` is one of the edit room's clip settings tables, whose rows hold live panels.
    virtual bool isClipSettingsTable(const QTableWidget* table) const = 0;
    // The edit room's correction panels shown (null: none), and its settings table that lists
    // them, a row each (null: none).
    virtual const std::vector<std::shared_ptr<qb::panels::expandablePanel>>* shownCorrectionPanels() const = 0;
    virtual const QTableWidget* shownClipSettings() const = 0;
    // The edit bin's rows moved: the item edited stands at `row` (-1: not in the bin).
    virtual void setEditedItemRow(int row) = 0;
    // Clips came into the source bin: it is drawn again, its Clear button enabled when it has rows.
    virtual void sourceBinFilled() = 0;
    // The edit room shown for a clip the bins show in it: the template browser does not open by
    // itself over the clip.
    virtual void openEditRoom() = 0;
    // The clip being edited is gone: the player, the trim bar, the time fields and the settings
    // let go of it, and the play button shows Play.
    virtual void letGoOfEditedClip() = 0;
    // The edit room's play head at `frame` of the clip shown, `position` (0 to 1) along it.
    virtual void moveEditRoomPlayHead(std::int64_t frame, double position) = 0;
    // The project or template package a path names; empty for anything else.
    virtual QString packageOfPath(const QString& path) = 0;

    // Asked by the edit templates.
    // The project's state as an edit template package holds it.
    virtual bool fillTemplatePackage(PackageContents& contents, QString* error) = 0;
    // Saves the project where it is (an unnamed one asks where first).
    virtual bool saveProject(QString* error) = 0;
    // The folder projects were last opened from or saved to.
    virtual QString lastProjectFolder() const = 0;
    // Saves the project under the URL as its new name ("save as").
    virtual bool saveProjectAs(const QUrl& url, QString* error) = 0;
    // Empties the storyboard and forgets its template: the blank template.
    virtual void emptyStoryboard() = 0;
    // Whether the conversion list has jobs converting now.
    virtual bool conversionsRunning() const = 0;
    // Runs a template's media jobs beside the conversion list: each encoded frame, then the end,
    // once (whether every job wrote its movie, else why not). False when none started.
    virtual bool startTemplateMedia(std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs,
                                    std::function<void()> frameEncoded,
                                    std::function<void(bool converted, const QString& why)> ended) = 0;
    // A storyboard read with the document answering missing media and fonts; without one,
    // `whyRefused` says what in it the engine refused.
    virtual std::unique_ptr<QBObjCMediaPlayerPlayList> readStoryboard(const QBObjCMediaPlayerSerializationObject& stored,
                                                                      std::string* whyRefused) = 0;
    // The storyboard entry taken out for editing goes back into the storyboard.
    virtual void releaseEditedEntry() = 0;
    // The tutorial sheet a script runs over, its buttons tagged for the script.
    virtual QDialog* prepareTutorialSheet() = 0;
    // Whether the import tutorial runs over the sheet (or has ended, its end not yet handled).
    virtual bool importTutorialRunning() const = 0;
    // The window moved to a tutorial's frame, or back, whole on its screen.
    virtual void moveWindowTo(const QRect& frame) = 0;

    // Asked by the export of the edit templates.
    // The template description window, once made; null before.
    virtual qb::TemplateInfoWindowController* templateInfoWindow() = 0;
    // The reference of the template the storyboard came from; empty for none.
    virtual const QVariantMap& storyboardTemplateReference() const = 0;
    // A template about to be written at `path` without a name: false when the user cancels.
    virtual bool askTemplateDescription(const std::string& path) = 0;
    // Opens the template description window.
    virtual void editTemplateDescription(QObject* sender) = 0;

    // Asked by the conversion queue.
    // The import panel's job in hand (null: none), which Add to Convert queues and the file name
    // field names.
    virtual std::shared_ptr<qb::ZQSConvertItem> importPanelJob() const = 0;
    // The import panel takes `job` in hand (null: lets go of its job); its controls stay as they are.
    virtual void setImportPanelJob(std::shared_ptr<qb::ZQSConvertItem> job) = 0;
    // The folder new jobs convert into, as the import panel chose it.
    virtual QString conversionDestinationFolder() const = 0;
    // The selected import rows were queued together: settings kept for the next group are spent.
    virtual void importGroupQueued() = 0;
    // The source bin's selected rows, bottom up (the import panel asks too); the source bin lets
    // go of its selection.
    virtual std::vector<std::size_t> selectedSourceRows() const = 0;
    virtual void clearSourceSelection() = 0;
    // The import panel's slider, whose play head and marks a job queued from the panel takes.
    virtual SliderMarks importPanelMarks() const = 0;
    // The import panel's play head put at a frame, as if the user had moved it there.
    virtual void showImportPanelFrame(int frame) = 0;
    // The import panel's file name field shows `name`, as for the job it takes next.
    virtual void showImportFileName(const QString& name) = 0;
    // The user holds the scrub slider, which serves the import panel and the edit room.
    virtual bool scrubSliderHeld() const = 0;

    // Asked by the import panel.
    // The play button of the page shown (the import page's while its step button is on) shows
    // Play when `paused`, else Pause.
    virtual void showPlayButtonPaused(bool paused) = 0;
    // The conversion list's row cell at `row`; null for no such row.
    virtual qb::ZQSWorkQueueThumbnail* conversionCell(std::size_t row) = 0;
    // The conversion list's selected rows, bottom up.
    virtual std::vector<std::size_t> selectedConversionRows() const = 0;
    // The job details window, when it has been opened, describes `job`.
    virtual void showJobDetails(const qb::ZQSConvertItem& job) = 0;
    // The user edited the file name field: the selected import rows or the job in hand take it.
    virtual void importFileNameEdited(const QString& text) = 0;
    // The scrub slider (the import panel's, which the edit room's player follows too) moved: the
    // page shown follows it. `sender` is the slider when the user moved it.
    virtual void timeLineMoved(QObject* sender) = 0;
    // The user pressed (true) or let go of the scrub slider.
    virtual void scrubSliderPressed(bool down) = 0;
    // Play or pause on the page shown; `sender` is the button, menu item or key's view.
    virtual void playPausePressed(QObject* sender) = 0;
    // The play button of the page shown and the menu's Play/Pause item show `playing`.
    virtual void updatePlayPauseButtonState(bool playing) = 0;

protected:
    ~ProjectPageHost() = default;
};

}  // namespace qb::document
