#include "app/document/ZQSController.h"
#include "app/document/ControlText.h"
#include "app/document/DocumentLog.h"
#include "app/document/MediaRelink.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/MenuState.h"
#include "app/document/ProjectWindowLayout.h"
#include "app/document/edit/EditRoomPlayer.h"
#include "app/document/edit/FullScreenController.h"

#include "ui_ZQSProjectDocument.h"

#include "app/corrections/panels/StoryboardEntryPanels.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/FittingText.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/WorkQueHUDController.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "app/uikit/ZorviStudioTemplate.h"
#include "app/utilities/MainBundle.h"
#include "app/utilities/ZV_NSSliderConstants.h"
#include "app/utilities/ZV_Plist_State_Parser.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcDocument, "qb.document", QtInfoMsg)

namespace {

constexpr const char* kMovPluginBundle = "QB_ZORVI_MOV_Transcode.plugin";
constexpr const char* kJpgPluginBundle = "QB_JPG_Transcode.plugin";
constexpr const char* kResumeAutoPushingUndoState = "com.zorvi.quorbeamStudio.ZV_ResumeAutoPushingUndoState";
constexpr const char* kStopBackgroundPlay = "com.zorvi.stopBackgroundPlay";
constexpr int kEditSplitFirstDivider = 118;
constexpr int kPlaybackSettingsHeight = 116;

QIcon imageNamed(const QString& name)
{
    const QString path = qb::pathForImageResource(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

// The four clip-settings tables and the 3D table host a live view per row and are never edited.
void prepareSettingsTable(QTableWidget* table)
{
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes from control to control of the panels; the table would take it to move between
    // its rows, and the key would be lost in the field that has the focus.
    table->setTabKeyNavigation(false);
    QPalette palette = table->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    table->setPalette(palette);
    table->setAutoFillBackground(true);
}

}  // namespace

// ---- Construction and teardown

ZQSController::ZQSController(QObject* parent)
    : QObject(parent),
      window_(std::make_unique<QMainWindow>()),
      ui_(std::make_unique<Ui::ZQSProjectDocument>()),
      projectWindow_(*this, *window_, *ui_, state_, hosts())
{
    ui_->setupUi(window_.get());
    publishFormOutlets();
    ui_->_tutorialWindow->hide();
    projectWindow_.becomeDelegateOf(window_.get());
    relink_ = std::make_unique<qb::document::MediaRelink>(window_.get());
    _nibLoaded = false;
    state_.justLoaded = true;
    state_.activePage = Page::ImportAndConversion;
    state_.namedFile = _modified = state_.loadedPlaylist = false;
    _savedWindowRect = QRect();

    _transcodePlugin = qb::ZQSImportItem::activatePlugin(kMovPluginBundle);
    _jpgTranscodePlugin = qb::ZQSImportItem::activatePlugin(kJpgPluginBundle);

    state_.undoStack = QBMediaPlayerUndo::CreateWithMaxDepth(50);
    state_.undoStack->pushState(QBMediaPlayerUndoState::CreateWithState(
        std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(),
        QBMediaPlayerUndoStatePlayListStateIdentifier::CreateWithPlayListType(0, 0, 0)));

    state_.autoPushingUndoState = true;

    projectWindow_.makePages();
    tutorial_ = std::make_unique<qb::document::ImportTutorial>(*window_, *ui_, _savedWindowRect,
                                                               projectWindow_.templates());

    observeDefaultCenter(qb::kZV_NSSliderNotifications_MouseDown, &ZQSController::handleZVSliderMouseDn);
    observeDefaultCenter(qb::kZV_NSSliderNotifications_MouseUp, &ZQSController::handleZVSliderMouseUp);
    observeDefaultCenter(
        QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL::scanPlayListAndUpdatePlayListPropertiesAsNeededNotificationString(),
        &ZQSController::handleScanPlayListAndUpdatePlayListPropertiesAsNeeded);
    observeDefaultCenter(qb::panels::kZV_Notification_SuspendAutoPushingUndoState,
                         &ZQSController::handleSuspendAutoPushingUndoState);
    observeDefaultCenter(kResumeAutoPushingUndoState, &ZQSController::handleResumeAutoPushingUndoState);
}

ZQSController::~ZQSController()
{
    projectWindow_.exportPage().endMovieExport();
    observers_.clear();
    // The player and the timeline hold the storyboard lent: they let it go first.
    projectWindow_.player().tearDown();
    holdPlayList(nullptr);
    // Only what this document acquired goes back: a document whose window never loaded holds none.
    statics_.giveBack();
    relink_->forgetAnswers();
    state_.undoStack.reset();
    // The last of the teardown: the window deactivates as it is destroyed, after the pages, and
    // its events then reach no document that is half gone.
    projectWindow_.stopBeingDelegate();
}

qb::document::DocumentHosts ZQSController::hosts() { return {*this, *this, *this}; }

void ZQSController::observeDefaultCenter(const char* name, void (ZQSController::*handler)())
{
    observers_.emplace_back(qb::platform::NotificationCenter::defaultCenter(), name, nullptr,
                            [this, handler](const qb::platform::Notification&) { (this->*handler)(); });
}

// ---- Document operations

void ZQSController::setDocumentModified(bool modified)
{
    // Showing a newly chosen item's in and out points reads them; it changes none.
    if (modified && showingChosenPoints_) return;
    // A change made after the close was agreed to is asked about again.
    if (modified) closeAgreed_ = false;
    _modified = modified;
    window_->setWindowModified(modified);
}

QString ZQSController::displayName()
{
    if (state_.fileURL.isEmpty())
        state_.fileURL = QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Documents/%1/%2%3").arg(
            QStringLiteral("Zorvi Projects"), QStringLiteral("Untitled"), QStringLiteral(".zqs")));
    if (!state_.namedFile)
        return untitledNumber_ > 1 ? tr("Untitled %1").arg(untitledNumber_) : tr("Untitled");
    return QFileInfo(state_.fileURL.toLocalFile()).completeBaseName();
}

std::optional<QByteArray> ZQSController::dataOfType(const QString&, DocumentError* error) const
{
    if (error) *error = {kOSStatusErrorDomain, kUnimplementedErrorCode, tr("Projects are saved as packages.")};
    return std::nullopt;
}

bool ZQSController::readFromData(const QByteArray&, const QString&, DocumentError* error)
{
    if (error) *error = {kOSStatusErrorDomain, kUnimplementedErrorCode, tr("Projects are read as packages.")};
    return false;
}

qb::corrections::ZV_QBMetadataStateParser* ZQSController::extractVideoStateParserFromAEPLVideoClip(
    QBObjCMediaPlayerPlayListAssetEditingStoryboard* clip)
{
    auto* codecClip = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(clip);
    return codecClip ? codecClip->metadataStateParser() : nullptr;
}

// ---- Correction panels

void ZQSController::loadSettingPanelArrays()
{
    projectWindow_.editRoom().makeCorrectionPanels(*this);

    // The first divider at its place; the player in the middle takes what the window gains.
    QSplitter* split = ui_->_editSplitPanels;
    if (split->count() == 3) {
        const int total = std::max(split->width(), window_->width());
        const int settings = std::max(split->widget(2)->minimumSizeHint().width(), total / 4);
        split->setSizes({kEditSplitFirstDivider, std::max(0, total - kEditSplitFirstDivider - settings), settings});
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
        split->setStretchFactor(2, 0);
    }
    ui_->_3DScrollView->hide();
}

// ---- Window set-up

void ZQSController::windowControllerDidLoadNib()
{
    auto& ui = *ui_;
    _nibLoaded = true;
    projectWindow_.importPanel().setApplyToNextGroup(false);
    for (QTableWidget* table : {ui._videoSettingsTable, ui._avSettingsTable, ui._audioSettingsTable, ui._titleSettingsTable})
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    ui._editSplitPanels->setHandleWidth(std::max(ui._editSplitPanels->handleWidth(), 6));
    // The side lists keep their width and the middle takes what the window gains. Without
    // stretch factors the splitter shares all room beyond the panels' minimums by their present
    // widths, anew at every relayout (a label's new text, a button's new title): the lists crept
    // narrower at each selection and the buttons under them moved between press and release.
    // A list shown again (coming back from the edit room) is sized anew from its size hint when
    // it is narrower: no narrower than that hint, it never is.
    if (QSplitter* split = ui._importSplit; split->count() == 3) {
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
        split->setStretchFactor(2, 0);
        for (int side : {0, 2}) split->widget(side)->setMinimumWidth(split->widget(side)->sizeHint().width());
        // Their buttons are retitled later ("STOP CONVERSION") in another font: each keeps the
        // room its label needs, and the panel under it grows to hold them.
        for (int i = 0; i < split->count(); ++i) qb::keepButtonLabelsWhole(split->widget(i));
    }
    projectWindow_.templates().showTemplateLine();
    ui._resetSplit->show();
    ui._splitSlider->show();

    if (const QString logo = qb::pathForImageResource(QStringLiteral("Zorvi_Studio_Logo")); !logo.isEmpty())
        ui._versionImage->setPixmap(QPixmap(logo));
    ui._step2->setEnabled(true);
    ui._step3->setEnabled(false);

    ui._timeline->setMaximum(100);
    ui._timeline->setValue(0);
    ui._rotateFlip->setChecked(false);
    projectWindow_.player().setScrubbing(false);

    projectWindow_.conversion().showQueueButtons();
    for (QWidget* w : {static_cast<QWidget*>(ui._removeFromList), static_cast<QWidget*>(ui._advancedButton),
                       static_cast<QWidget*>(ui._rotateFlip), static_cast<QWidget*>(ui._clearList),
                       static_cast<QWidget*>(ui._removeFromWorkList), static_cast<QWidget*>(ui._clearWorkList),
                       static_cast<QWidget*>(ui._clipDetails)})
        w->setEnabled(false);

    projectWindow_.importPanel().setUpPictures();
    if (ui._secondStereoMode->count() > 0) ui._secondStereoMode->setCurrentIndex(0);

    for (QTableWidget* table : {ui._sourceClipTable, ui._qbMovClipTable, ui._conversionTable})
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    projectWindow_.importPanel().setCurrentSourceItem(nullptr);

    projectWindow_.importPanel().setUpConversionDestination();

    // Without shipped pictures the desktop style's media icons stand in.
    QIcon play = imageNamed(QStringLiteral("play-active"));
    QIcon pause = imageNamed(QStringLiteral("pause-active"));
    if (play.isNull()) play = window_->style()->standardIcon(QStyle::SP_MediaPlay);
    if (pause.isNull()) pause = window_->style()->standardIcon(QStyle::SP_MediaPause);
    state_.playImage = std::make_unique<QIcon>(play);
    state_.pauseImage = std::make_unique<QIcon>(pause);
    projectWindow_.player().setLoopPictures(imageNamed(QStringLiteral("ic_loop_active_on")),
                             imageNamed(QStringLiteral("ic_loop_active_off")));
    ui._setInPoint->setEnabled(false);
    ui._setOutPoint->setEnabled(false);
    state_.frameTimeFont = std::make_unique<QFont>(QStringLiteral("PFDinTextPro-Regular"));
    state_.frameTimeFont->setPointSize(12);
    state_.inOutFont = std::make_unique<QFont>(QStringLiteral("PFDinTextPro-Regular"));
    state_.inOutFont->setPointSize(10);

    projectWindow_.importPanel().setCurrentMovie(nullptr);
    for (QTableWidget* table : {ui._sourceClipTable, ui._qbMovClipTable, ui._conversionTable}) {
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
    }

    ui._playbackSettingsView->setFixedHeight(kPlaybackSettingsHeight);
    ui._databaseTitle->hide();
    ui._databaseChoice->hide();
    projectWindow_.monitorOutputs().setUpViewModes();

    const auto styleTime = [](QLabel* field, const QString& text, const QFont& font, const QColor& colour) {
        field->setText(text);
        field->setFont(font);
        QPalette palette = field->palette();
        palette.setColor(QPalette::WindowText, colour);
        field->setPalette(palette);
    };
    const QColor frameTimeColour = qb::document::timeCodeColour();
    styleTime(ui._currentFrameTime, QStringLiteral("00:00:00:00"), *state_.frameTimeFont, frameTimeColour);
    styleTime(ui._nleCurrentPlayHeadTextBox, QStringLiteral("00:00:00:00"), *state_.frameTimeFont, frameTimeColour);
    for (QLabel* field : {ui._inPointTC, ui._outPointTC, ui._inTextBox, ui._outTextBox})
        styleTime(field, QStringLiteral("00 : 00 : 00 : 00"), *state_.inOutFont, frameTimeColour);

    loadSettingPanelArrays();
    for (QTableWidget* table : {ui._videoSettingsTable, ui._avSettingsTable, ui._audioSettingsTable, ui._titleSettingsTable})
        prepareSettingsTable(table);

    if (const int row = projectWindow_.editRoom().selectedEditRow();
        state_.editedItem && row >= 0 && row < ui._qbMovClipTable->rowCount())
        ui._qbMovClipTable->selectRow(row);

    // Another window that starts playing pauses this one.
    observers_.emplace_back(qb::platform::NotificationCenter::defaultCenter(), kStopBackgroundPlay, nullptr,
                            [this](const qb::platform::Notification& note) { projectWindow_.player().stopBackgroundPlayer(note); });

    // The title names the document and carries the unsaved-changes mark.
    window_->setWindowTitle(displayName() + QStringLiteral("[*]"));
    placeSavedWindowFrame();
    projectWindow_.setUpImportPageKeys();
    projectWindow_.setUpPages();

    projectWindow_.conversion().giveRowsTheirMenu();
    state_.bins->giveSourceRowsTheirMenu();

    projectWindow_.databases().loadPresets();
    projectWindow_.databases().setUpDatabaseControls();

    statics_.take();

    setDocumentModified(_projectChangedOnLoad);
    // Shown once whole: shown earlier it stood empty and untitled while its pages were set up,
    // and the storyboard's drawing began before its window had settled.
    if (std::exchange(showWindowWhenSetUp_, false)) {
        window_->show();
        qb::document::keepWholeOnScreen(window_.get());
        window_->raise();
        window_->activateWindow();
    }
}

void ZQSController::placeSavedWindowFrame()
{
    // A saved frame, or the window's own size for a new project, opens whole on the screen.
    const bool saved = _savedWindowRect.width() > 0 && _savedWindowRect.height() > 0;
    window_->setGeometry(qb::document::wholeOnScreen(window_.get(), saved ? _savedWindowRect : window_->geometry()));
    if (saved) showWindowWhenSetUp_ = true;
}

// ---- Correction panel delegate

void ZQSController::showHideChange() { projectWindow_.relayoutCorrectionPanels(); }

bool ZQSController::canShowPanel(qb::panels::expandablePanel* panel)
{
    return !panel || qb::document::MenuState::canShowPanel(panel->nibName().toStdString(),
                                                           projectWindow_.monitorOutputs().primaryViewTag(),
                                                           projectWindow_.monitorOutputs().secondaryViewTag());
}

