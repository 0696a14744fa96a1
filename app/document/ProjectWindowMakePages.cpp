// The pages of the project window, made in one place: each made once the pages it is handed are,
// then the faces of pages made later handed to those made before them, then the pages' set-up in
// the order their signals must be connected.
#include "app/document/ProjectWindow.h"
#include "app/document/ZQSController.h"

#include "app/document/ItemKind.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>

namespace qb::document {

// Builds every page in dependency order, then joins them up. A page's constructor takes references
// to pages already made, or values asked of them such as `player_->engine()`, so a make call moved
// above one it relies on would dereference a pointer that is not yet set. Where two pages need
// each other, the earlier one gets the later through a setter once both exist. Only then are
// signals connected, so the handlers find the pages they use in place.
void ProjectWindow::makePages()
{
    // First, since the player, the queue, the edit room, the import pages, the export page, full
    // screen and the databases are all handed the bins or lists asked of them.
    makeBins();
    makeEditRoomPlayer();
    makeConversionQueue();
    // After the player and the queue: the templates take the player's engine and the queue itself.
    // The edit room and the export page in turn take the templates.
    makeEditTemplates();
    makeEditRoom();
    makeImportFlow();
    makeExportPage();
    makeImportPanel();
    // After the import panel and the edit room: besides taking both, it asks the panel for its
    // current source item while it is being made.
    makeFullScreenPage();
    makeColourDatabases();
    makeMonitorOutputs();
    makeHelpMenu();

    // The faces of pages made later, handed to those made before them.
    ProjectBins& bins = *state_.bins;
    // From here to the last setter each page pointer is dereferenced, so a page made later than
    // these lines could not be handed on. A new page that an earlier one needs gets its setter
    // here.
    bins.setConversionJobs(*conversion_);
    bins.setEditedClipSettings(*editRoom_);
    bins.setDroppedFileImport(*import_);
    bins.setFullScreen(*fullScreen_);
    player_->setEditedItemPoints(*editRoom_);
    player_->setEditRoomImport(*import_);
    player_->setImportPreview(*importPanel_);
    player_->setFullScreen(*fullScreen_);
    player_->setPresetTiles(*databases_);
    player_->setMonitors(*monitorOutputs_);
    // The edit room takes the templates when it is made, so the templates cannot take the edit
    // room in their own constructor; this closes the circle.
    templates_->setStoryboardClearing(*editRoom_);
    editRoom_->setEditRoomImport(*import_);
    editRoom_->setImportPreview(*importPanel_);
    editRoom_->setFullScreen(*fullScreen_);
    editRoom_->setPresetTiles(*databases_);
    editRoom_->setMonitors(*monitorOutputs_);
    // The same circle as with the templates: the import panel was made with the queue, and the
    // queue learns of the panel only now.
    conversion_->setImportPanel(*importPanel_);
    fullScreen_->setMonitors(*monitorOutputs_);

    // The set-up, in the order the pages' signals are connected: the import panel's controls
    // (made above) before the player's transport, which shares the scrub slider.
    QObject::connect(&bins, &ProjectBins::selectionChanged, &document_,
                     [this](QTableWidget* table) { tableSelectionDidChange(table); });
    // A finished conversion becomes a clip of its own in the bins, made from the movie's path as a
    // `kCodecClipItem`. When no clip can be made from the file, nothing is added. The document is
    // the connection's context, so Qt drops the connection when the document is destroyed.
    QObject::connect(conversion_.get(), &ConversionQueue::movieConverted, &document_, [this](const QString& moviePath) {
        QString error;
        if (auto clip = state_.bins->createAeplFromFileName(moviePath, false, kCodecClipItem, &error))
            state_.bins->addClip(std::move(clip));
    });
    QObject::connect(conversion_.get(), &ConversionQueue::sourcesMayBeGone, &document_,
                     [this] { state_.bins->refreshSourceAvailability(); });
    player_->setMediaPlayerControlsEnabled(false, true);
    bins.setUpSourceFileWatch();
    // The import flow reports its results by two signals: a clip already made goes to the source
    // clips, while a file chosen for the edit bin arrives as a path and the bins take it from
    // there.
    QObject::connect(import_.get(), &ImportFlow::clipMade, &document_,
                     [this](std::shared_ptr<qb::ZQSImportItem> clip) { state_.bins->addSourceClip(std::move(clip)); });
    QObject::connect(import_.get(), &ImportFlow::editBinFileChosen, &document_,
                     [this](const QString& path) { state_.bins->addEditBinFile(path); });
    import_->setUpActions();
    // These two tables report through Qt's own signal, while the bins' `selectionChanged` above
    // brings its table along; all end in `tableSelectionDidChange`. The table is captured by value
    // because the loop variable is gone by the time the signal comes.
    for (QTableWidget* table : {ui_._sourceClipTable, ui_._conversionTable})
        QObject::connect(table, &QTableWidget::itemSelectionChanged, &document_,
                         [this, table] { tableSelectionDidChange(table); });
    bins.setUpActionButtons();
    // Next, in Convert's place once every conversion is done, leads on to the edit room.
    QObject::connect(ui_._doStep2, &QPushButton::clicked, &document_, [this] { doStep2Click(ui_._doStep2); });
    bins.setUpDrops();
    setUpMenuValidation();
    bins.setUpTables();
    editRoom_->setUpCommands();
    // Kept last: Qt calls the slots of one signal in the order they were connected, so connecting
    // the transport earlier could change which page hears the shared slider first.
    player_->connectTransport();
}

// ---- Each page, made with its widgets, the state it shares and its hosts

void ProjectWindow::makeBins()
{
    // The bins live in `state_`, not in a member of the window as the other pages do, so they are
    // reached as `*state_.bins` throughout. The casts pick which of the window's host interfaces
    // each parameter gets.
    state_.bins = std::make_unique<ProjectBins>(
        BinWidgets{ui_._sourceClipTable, ui_._qbMovClipTable, ui_._removeFromList, ui_._clearList}, window_,
        static_cast<ProjectPageHost&>(*this), static_cast<BinsHost&>(*this), ProjectBins::Shared{state_.editedItem});
}

void ProjectWindow::makeEditRoomPlayer()
{
    Ui::ZQSProjectDocument& ui = ui_;
    // The values are matched by place, not by name: a widget added to the struct must be added at
    // the same place here, and two swapped buttons of one type would still compile. The inner
    // braces fill nested groups, so a widget such as `_decodeResolution` can rightly appear twice.
    EditRoomPlayer::Widgets widgets{ui._editControlView,
                                    ui._editControlViewLayout,
                                    ui._mediaPlayerView,
                                    ui._qtScrollView,
                                    ui._nleGradientWindow,
                                    ui.playHeadTimeRow,
                                    ui._nleCurrentPlayHeadTextBox,
                                    ui._timelineVolumeSlider,
                                    ui._timelineVolumeDown,
                                    ui._timelineVolumeUp,
                                    ui._decodeResolution,
                                    ui._nlePlayPauseButton,
                                    ui._nleFastForwardButton,
                                    ui._nleFastReverseButton,
                                    ui._nleForwardSingleStepFrameButton,
                                    ui._nleReverseSingleStepFrameButton,
                                    ui._nlePreviousButton,
                                    ui._nleNextButton,
                                    ui._nleSplitEntryButton,
                                    ui._loopButton,
                                    ui._inButton,
                                    ui._outButton,
                                    ui._timelineFullScreenButton,
                                    {ui._addTitle},
                                    {ui._nleViewSizeButton, ui._resetSplit, ui._splitSlider, ui._mainStereoMode,
                                     ui._secondStereoMode},
                                    {ui._videoSettingsTable, ui._avSettingsTable, ui._audioSettingsTable,
                                     ui._titleSettingsTable},
                                    {ui._databaseChoice, ui._decodeResolution, ui._resetAllButton,
                                     ui.presetCollectionView, ui._presetSize}};
    player_ = std::make_unique<EditRoomPlayer>(
        std::move(widgets),
        EditRoomPlayer::Shared{window_, document_, state_.playList, state_.editedItem, state_.monitorState,
                               state_.frameTimeFont, {state_.playImage, state_.pauseImage}},
        static_cast<ProjectPageHost&>(*this), hosts_.editRoomPlayer,
        *state_.bins);
}

void ProjectWindow::makeConversionQueue()
{
    Ui::ZQSProjectDocument& ui = ui_;
    // The source items are asked of the bins, as they are for the import flow and the import
    // panel, so these pages all start from the same list.
    conversion_ = std::make_unique<ConversionQueue>(
        ConversionQueue::Widgets{ui._conversionTable, ui._addToConvert, ui._doConversions, ui._clipDetails,
                                 ui._removeFromWorkList, ui._clearWorkList, ui._doStep2, ui._queueStatus},
        window_, static_cast<ProjectPageHost&>(*this), static_cast<ConversionHost&>(*this),
        *state_.bins, ConversionQueue::Shared{state_.bins->sourceItems()});
}

void ProjectWindow::makeEditTemplates()
{
    templates_ = std::make_unique<EditTemplates>(
        EditTemplates::Widgets{ui_._templateDescription, ui_._tutorialImage},
        EditTemplates::Shared{window_, state_.playList, state_.monitorState, player_->engine(),
                              state_.undoStack, state_.loadedPlaylist, state_.namedFile, state_.fileURL},
        static_cast<ProjectPageHost&>(*this), hosts_.editTemplates,
        *conversion_);
}

void ProjectWindow::makeEditRoom()
{
    Ui::ZQSProjectDocument& ui = ui_;
    // The settings tables, the split controls, the stereo modes and the title button are also
    // among the player's widgets: two pages work on them, so a change to how one uses them must be
    // checked against the other.
    EditRoom::Widgets widgets{ui._videoSettingsTable,
                              ui._avSettingsTable,
                              ui._audioSettingsTable,
                              ui._titleSettingsTable,
                              ui._3DScrollView,
                              ui._3DView,
                              ui._splitSlider,
                              ui._resetSplit,
                              ui._mainStereoMode,
                              ui._secondStereoMode,
                              ui._mediaPlayerView,
                              ui._inTextBox,
                              ui._outTextBox,
                              ui._inLabel,
                              ui._outLabel,
                              ui._addTitle,
                              ui._resetAllButton,
                              ui._editSplitPanels,
                              ui._storyboardRateLabel};
    // Needs the player, the bins and the templates. What the edit room needs from pages made after
    // it, such as preset tiles and monitors, comes by the setters in `makePages`.
    editRoom_ = std::make_unique<EditRoom>(
        widgets, window_, static_cast<ProjectPageHost&>(*this),
        hosts_.editRoom, *player_, *state_.bins, *templates_,
        EditRoom::Shared{state_.editedItem, state_.playList, state_.bins->editBinItems(),
                         state_.bins->editBinCells(), state_.monitorState, state_.autoPushingUndoState,
                         player_->engine(), state_.loadedPlaylist, state_.frameTimeFont, state_.inOutFont});
}

void ProjectWindow::makeImportFlow()
{
    import_ = std::make_unique<ImportFlow>(
        ImportFlow::Widgets{ui_._importFile, ui_._importConvertedFile},
        window_, static_cast<ProjectPageHost&>(*this), *state_.bins,
        ImportFlow::Shared{state_.bins->sourceItems(), state_.bins->allowableTypes()});
}

void ProjectWindow::makeExportPage()
{
    // Takes the same engine and play list as the edit room. An export reads them while it runs,
    // which is why `windowWillClose` ends it before the player is torn down.
    export_ = std::make_unique<ExportPage>(
        ExportPage::Widgets{ui_._exportMovieButton, ui_._exportStillButton, ui_._exportTemplateButton,
                            ui_._templateDescriptionButton, ui_._exportSummary},
        ExportPage::Shared{window_, state_.playList, state_.editedItem, state_.monitorState,
                           player_->engine()},
        static_cast<ProjectPageHost&>(*this), *templates_, *conversion_, *state_.bins);
}

void ProjectWindow::makeImportPanel()
{
    Ui::ZQSProjectDocument& ui = ui_;
    // The widgets read across the rows, four to a row, in the order of the struct's fields.
    importPanel_ = std::make_unique<ImportPanel>(
        ImportPanel::Widgets{ui._movieView,      ui._playPause,       ui._previousFrame,     ui._nextFrame,
                             ui._volumeSlider,   ui._volumeDown,      ui._volumeUp,          ui._setInPoint,
                             ui._setOutPoint,    ui._inPointTC,       ui._outPointTC,        ui._currentFrameTime,
                             ui._rotateFlip,     ui._advancedButton,  ui._browseDestination, ui._destinationPath,
                             ui._fileName,       ui._timeline},
        window_, static_cast<ProjectPageHost&>(*this), static_cast<ImportPanelHost&>(*this),
        *conversion_, *state_.bins, *player_,
        ImportPanel::Shared{state_.bins->sourceItems(), state_.frameTimeFont, state_.inOutFont,
                            {state_.playImage, state_.pauseImage}});
}

void ProjectWindow::makeFullScreenPage()
{
    Ui::ZQSProjectDocument& ui = ui_;
    // Handed the player, the bins, the import panel and the edit room, each of which is also given
    // this page by a setter, except the import panel.
    fullScreen_ = std::make_unique<FullScreenController>(
        FullScreenController::Widgets{ui._mediaPlayerView, ui._qbMovScrollView, ui._nleGradientWindow,
                                                    ui._qtScrollView, ui._fullScreenButton,
                                                    ui._timelineFullScreenButton, ui._viewSizeButton,
                                                    ui._nleViewSizeButton},
        FullScreenController::Shared{window_, state_.editedItem,
                                                   importPanel_->currentSourceItem(),
                                                   state_.bins->editBinCells(), player_->engine()},
        static_cast<ProjectPageHost&>(*this), static_cast<FullScreenHost&>(*this),
        *player_, *state_.bins, *importPanel_, *editRoom_);
}

void ProjectWindow::makeColourDatabases()
{
    // These four controls are also in the player's widget groups. The player and the edit room get
    // this page afterwards as their preset tiles.
    databases_ = std::make_unique<ColourDatabases>(
        ColourDatabases::Widgets{ui_._databaseChoice, ui_.presetCollectionView, ui_._presetSize,
                                               ui_._resetSplit},
        ColourDatabases::Shared{state_.editedItem}, static_cast<ProjectPageHost&>(*this),
        *editRoom_, *state_.bins);
}

void ProjectWindow::makeMonitorOutputs()
{
    // Of the other pages it needs only the player's engine, but it must exist before the
    // `setMonitors` calls.
    monitorOutputs_ = std::make_unique<MonitorOutputs>(
        MonitorOutputs::Widgets{ui_._mainStereoMode, ui_._secondStereoMode, ui_._secondStereoModeTitle,
                                ui_._mediaPlayerView},
        window_, MonitorOutputs::Shared{player_->engine(), state_.editedItem},
        static_cast<ProjectPageHost&>(*this), static_cast<MonitorOutputsHost&>(*this));
}

void ProjectWindow::makeHelpMenu()
{
    // Handed no other page, only the two settings keys and the window as its host, so no page has
    // to be made before it.
    help_ = std::make_unique<HelpMenu>(
        HelpMenu::TutorialSettings{ZQSController::kSeenImportTutorialKey, ZQSController::kSeenEditTutorialKey},
        static_cast<ProjectPageHost&>(*this));
}

}  // namespace qb::document
