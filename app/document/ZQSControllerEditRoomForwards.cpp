// The document's edit room commands and notices, as the form, the tests, the engine target and the
// other pages name them: the edit room does the work.
#include "app/document/ZQSController.h"

#include "app/document/ZQSControllerEngineTarget.h"
#include "app/document/edit/MonitorOutputs.h"
#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

#include <optional>

using qb::document::EditRoom;

// Passes the document's edit room calls on to one EditRoom object, which shares the document's
// state and reaches the player, bins, import and templates through callbacks into the document.
// makeEditRoom has to run before the calls that go through editRoom_; the two static ones, the
// edit question and the font name, do not need it. Calls that change which item is edited run
// inside a ChoosingEditedItem, which raises choosingEditedItem_ for its lifetime, so a count above
// zero means a choice is under way.
class ZQSController::ChoosingEditedItem {
public:
    // A count and not a flag, because scopes can nest: an inner one takes it from 1 to 2 and back
    // to 1, and the outer choice still holds.
    explicit ChoosingEditedItem(ZQSController& document) : document_(document) { ++document_.choosingEditedItem_; }
    // Lowered in the destructor, so an early return or an exception cannot leave the count raised.
    ~ChoosingEditedItem() { --document_.choosingEditedItem_; }
    // A copy would lower the count a second time for a single raise.
    ChoosingEditedItem(const ChoosingEditedItem&) = delete;
    ChoosingEditedItem& operator=(const ChoosingEditedItem&) = delete;

private:
    ZQSController& document_;
};

// Builds the room from the form, the window, the shared state and the callbacks. The bins are read
// right here and must exist already; the player, the import parts, the templates and the monitor
// outputs are looked up only when a callback runs, so they can be made later.
void ZQSController::makeEditRoom()
{
    // Shared and Links are filled by position. A new or moved entry must match the order of the
    // fields in EditRoom, since neighbours of the same type would swap without a compile error.
    editRoom_ = std::make_unique<EditRoom>(
        *ui_, *window_, static_cast<qb::document::ProjectPageHost&>(*this),
        EditRoom::Shared{_currentEditItem, _selectedEditRow, _playList, bins_->editBinItems(), bins_->editBinCells(), monitorState,
                         _autoPushingUndoState, _loopPlayback, _playbackSpeed, _templateLocked, _loadedPlaylist,
                         _templateReference, _isFullScreen, _hudPanels, playerWindowMouseAction, _panels, _panelsV,
                         _panelsAV, _panelsAudio, _panelsTitle, _lookPanel, lookContent_, lookContentClip_,
                         _clipSettings, presetArraycontroller, _mediaPlayer, _visualizer, _openALPlayer, UIControl,
                         UIControlView, _nleSourceTemporalControlOut, _loopImage, _loopOffImage, _frameTimeFont,
                         _inOutFont},
        EditRoom::Links{
            [this]() -> std::shared_ptr<GlobalCallerCallTarget> { return engineTarget_; },
            [this] {
                mainThread();
                // Goes by way of the engine target and not straight to the room; the target is
                // what tells an update queued by a choice from the others.
                engineTarget_->sourcePropertiesUpdated_SourceTemporalControlAppDelegate();
            },
            [this](int speed) { player_->setMediaSpeedAndNotify(speed); },
            [this] { player_->restartRefreshTimer(); },
            [this] {
                // Without a player view there is no frame to report.
                if (_mediaPlayerView) player_->frameDidChangeForRecipient(_mediaPlayerView.data());
            },
            [this] { player_->orderEditRoomTabs(); },
            [this](bool enabled) { importPanel_->setPlayControlEnable(enabled); },
            [this](std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next) {
                adoptPlayListEvenIfThePlayerRefuses(std::move(next), TimelineTakes::AlreadyHolding);
            },
            [this] { return canResetALL(); },
            [this] { import_->importEditRoomFiles(); },
            [this] { templates_->releaseTemplateReference(); },
            [this](const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& item) {
                bins_->becomeDelegateOf(item);
            },
            [this](const QTableWidget* table) { return bins_->numberOfRowsInTable(table); },
            [this](const QTableWidget* table, std::size_t row) { return bins_->tableRowHeight(table, row); },
            [this](std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip) {
                // The clip is moved along, so the callback keeps no share in it.
                addClip(std::move(clip));
            },
            [this] {
                // Tested at the time of the call, because the monitor outputs may not exist.
                if (monitorOutputs_) monitorOutputs_->fallBackToLeftEye();
            }});
}

// ---- the page's state
bool ZQSController::chooseClipSettings() { return editRoom_->chooseClipSettings(); }
void ZQSController::setMediaPlayerControlsEnabled(bool enabled, bool isBin)
{
    editRoom_->setMediaPlayerControlsEnabled(enabled, isBin);
}
void ZQSController::updateLoopButtonStatus(bool enabled) { editRoom_->updateLoopButtonStatus(enabled); }
void ZQSController::updateMonitorState(MonitorState state) { editRoom_->updateMonitorState(state); }
void ZQSController::updateSourceTemporalButtonsState() { editRoom_->updateSourceTemporalButtonsState(); }
QItemSelectionModel* ZQSController::presetSelection() { return editRoom_->presetSelection(); }
void ZQSController::handleNleFontEnterFocus(QObject*) { editRoom_->handleNleFontEnterFocus(); }
void ZQSController::handleNleFontExitFocus(QObject*) { editRoom_->handleNleFontExitFocus(); }

// ---- the edited item: choosing it changes nothing of the project
void ZQSController::extractAssetEditingFulfillment(void* primaryEntry, int playListType)
{
    // Held until the method returns, so whatever the room calls back while it changes the item
    // also sees the count raised.
    const ChoosingEditedItem choosing(*this);
    editRoom_->extractAssetEditingFulfillment(primaryEntry, playListType);
}
void ZQSController::releaseAssetEditingPlayListFulfillment()
{
    // Letting the item go counts as a choice as well: the edited item changes, the project does
    // not.
    const ChoosingEditedItem choosing(*this);
    editRoom_->releaseAssetEditingPlayListFulfillment();
}
void ZQSController::handBackEditedItem()
{
    const ChoosingEditedItem choosing(*this);
    editRoom_->handBackEditedItem();
}
void ZQSController::loadClipSettings()
{
    // Loading the settings of the chosen item is part of the choice, so what it sets off is not to
    // be taken for an edit.
    const ChoosingEditedItem choosing(*this);
    editRoom_->loadClipSettings();
}
void ZQSController::releaseEditedBinItem()
{
    const ChoosingEditedItem choosing(*this);
    editRoom_->releaseEditedBinItem();
}
void ZQSController::editBinEntry(std::size_t row)
{
    // The row goes on unchecked; its range is the room's concern.
    const ChoosingEditedItem choosing(*this);
    editRoom_->editBinEntry(row);
}
void ZQSController::stopEditingBinEntry()
{
    const ChoosingEditedItem choosing(*this);
    editRoom_->stopEditingBinEntry();
}

// ---- edit commands
void ZQSController::setEditQuestion(EditQuestion question) { EditRoom::setEditQuestion(std::move(question)); }
void ZQSController::setUpEditCommands() { editRoom_->setUpCommands(); }
void ZQSController::inButtonHit(QObject*) { editRoom_->inButtonHit(); }
void ZQSController::outButtonHit(QObject*) { editRoom_->outButtonHit(); }
void ZQSController::newTitleClicked(QObject*) { editRoom_->createDefaultTitle(); }
// Static in the room, so it works before makeEditRoom. The optional result lets a font without an
// answer be told from an empty name.
std::optional<QString> ZQSController::postscriptNameForFont(const QString& name, float size)
{
    return EditRoom::postscriptNameForFont(name, size);
}
void ZQSController::importMediaClicked(QObject*) { editRoom_->importMediaClicked(); }
void ZQSController::promptToClearPlaylist(QObject*) { editRoom_->promptToClearPlaylist(); }
void ZQSController::clearPlaylist() { editRoom_->clearPlaylist(); }
void ZQSController::resetAll(QObject*) { editRoom_->resetAll(); }
bool ZQSController::resetALLToolPanelValuesToDefaults(bool ask)
{
    return editRoom_->resetALLToolPanelValuesToDefaults(ask);
}
void ZQSController::enableResetALLButtonIfAppropriate() { editRoom_->enableResetALLButtonIfAppropriate(); }
// The sender is passed on here, unlike in the commands above that drop it, so the room can tell
// which button was pressed.
void ZQSController::buttonPressed(QObject* sender) { editRoom_->buttonPressed(sender); }
void ZQSController::unhideNleVcrViewAndWidgets(bool show) { editRoom_->unhideNleVcrViewAndWidgets(show); }

// ---- engine notices
void ZQSController::nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem()
{
    editRoom_->nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem();
}
void ZQSController::mediaPlayerPlaybackStoppedInternallyFulfillment()
{
    editRoom_->mediaPlayerPlaybackStoppedInternallyFulfillment();
}
// The storyboard stays an untyped pointer on its way through; nothing here casts or reads it.
void ZQSController::playListChangedNofiticationFulfillment(void* storyboard)
{
    editRoom_->playListChangedNofiticationFulfillment(storyboard);
}
void ZQSController::cursorChanged(int cursor) { editRoom_->cursorChanged(cursor); }
void ZQSController::setQuorbeamMetadataToDefault() { editRoom_->setQuorbeamMetadataToDefault(); }
void ZQSController::refreshMediaPlayerVideo_NSScrollViewPlayListUIControlOpenGLDelegate()
{
    editRoom_->refreshMediaPlayerVideo();
}
void ZQSController::updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(int state)
{
    // The state arrives as a plain int and is cast without a range check.
    editRoom_->updateMonitorState(MonitorState(state));
}
// Takes its own way into the room, apart from the timeline's request above, so the room can treat
// the trim bar's requests differently.
void ZQSController::updateMonitorState_SourceTemporalControlAppDelegate(int state)
{
    editRoom_->updateMonitorStateFromTrimBar(MonitorState(state));
}
void ZQSController::sourcePropertiesUpdated_SourceTemporalControlAppDelegate() { editRoom_->sourcePropertiesUpdated(); }
void ZQSController::sourcePropertiesUpdatedFulfillment_SourceTemporalControlAppDelegate()
{
    // An update a choice queued (the engine target says so) shows the new item's points: it
    // refreshes and marks nothing.
    std::optional<ChoosingEditedItem> choosing;
    // The guard sits in an optional declared outside the if, so it lasts through the call below; a
    // guard made inside the branch would be gone before it. It is built in place because it cannot
    // be copied.
    if (showingChosenPoints_) choosing.emplace(*this);
    editRoom_->sourcePropertiesUpdatedFulfillment();
}
