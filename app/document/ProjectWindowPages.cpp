// The three workflow pages of the project window (import and conversion, edit room, export):
// switching between them, what each shows, hides, enables and resets on the way, and the refresh
// observer. The import tutorial is ImportTutorial's.

#include "app/document/ProjectWindow.h"
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/corrections/dialogs/PresetItem.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <QEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <cstdint>
#include <functional>

namespace {

constexpr const char* kZeroTime = "00:00:00:00";
constexpr const char* kZeroTimeCode = "00 : 00 : 00 : 00";

void setShown(QWidget* widget, bool shown)
{
    if (widget) widget->setVisible(shown);
}

// Calls `enter` and `leave` as the watched widget gains and loses the keyboard focus.
class FocusWatcher : public QObject {
public:
    FocusWatcher(QObject* parent, std::function<void()> enter, std::function<void()> leave)
        : QObject(parent), enter_(std::move(enter)), leave_(std::move(leave))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) enter_();
        if (event->type() == QEvent::FocusOut) leave_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> enter_;
    std::function<void()> leave_;
};

}  // namespace

namespace qb::document {

ProjectWindow::ProjectWindow(ZQSController& document, QMainWindow& window, Ui::ZQSProjectDocument& ui,
                             ProjectState& state, const DocumentHosts& hosts)
    : document_(document), window_(window), ui_(ui), state_(state), hosts_(hosts)
{
}

// ---- The pages made here (the others in the wiring files)

// ---- Set-up

void ProjectWindow::setUpPages()
{
    auto& ui = ui_;
    QObject::connect(ui._step1, &QPushButton::clicked, &document_, [this] { step1Click(ui_._step1); });
    QObject::connect(ui._step2, &QPushButton::clicked, &document_, [this] { step2Click(ui_._step2); });
    QObject::connect(ui._step3, &QPushButton::clicked, &document_, [this] { step3Click(ui_._step3); });
    ui._loopButton->setCheckable(true);

    refreshObserver_ = qb::platform::ScopedObserver(
        qb::platform::NotificationCenter::defaultCenter(), ZQSController::kRefreshNeededNotification, nullptr,
        [this](const qb::platform::Notification& note) { refreshScreen(note); });

    // The title's text editor begins and ends one edit of the title font.
    for (const auto& panel : editRoom_->titlePanels())
        for (QPlainTextEdit* editor : panel->findChildren<QPlainTextEdit*>())
            editor->installEventFilter(new FocusWatcher(
                editor, [this] { editRoom_->handleNleFontEnterFocus(); },
                [this] { editRoom_->handleNleFontExitFocus(); }));

    openSavedPage();
}

void ProjectWindow::openSavedPage()
{
    switch (state_.activePage) {
    case Page::EditRoom:
        step2Click(nullptr);
        break;
    case Page::Export:
        // The Share page stands on the edit room, whose player and storyboard are built as it
        // opens; with nothing to share there, the edit room is where the person goes on.
        showEditRoom();
        if (ui_._step3->isEnabled())
            step3Click(nullptr);
        else
            templates_->offerTemplateBrowser();
        break;
    default:
        // A page number no version writes opens the import page, as a new project does, not a
        // window with no page set up.
        step1Click(nullptr);
        break;
    }
}

// The page's step button is the one on, with its arrow beside it.
void ProjectWindow::openPage(Page page)
{
    auto& ui = ui_;
    state_.activePage = page;
    ui._pages->setCurrentIndex(int(page));
    const std::pair<QPushButton*, QLabel*> steps[] = {
        {ui._step1, ui._arrow1}, {ui._step2, ui._arrow2}, {ui._step3, ui._arrow3}};
    for (int i = 0; i < 3; ++i) {
        steps[i].first->setChecked(i == int(page));
        setShown(steps[i].second, i == int(page));
    }
}

// ---- Import page

void ProjectWindow::step1Click(QObject*)
{
    auto& ui = ui_;
    if (fullScreen_->isFullScreen()) {
        ui._step1->setChecked(false);
        return;
    }
    if (state_.activePage == Page::EditRoom && state_.editedItem && player_->mediaPlayer()) {
        setPlayerSpeedZeroAndPlayButtonPaused();
        if (player_->isScrubbing()) ui._timeline->setValue(0);
        ui._currentFrameTime->setText(kZeroTime);
        ui._inPointTC->setText(kZeroTimeCode);
        ui._outPointTC->setText(kZeroTimeCode);
    }

    player_->setScrubbing(false);
    openPage(Page::ImportAndConversion);
    ui._step3->setEnabled(false);
    setShown(ui._importFile, true);

    ui._importSettingsView->raise();
    ui._timelinePanel->raise();

    // Leaving the edit room starts the import page with nothing chosen.
    ui._sourceClipTable->clearSelection();
    setShown(ui._movieView, true);

    ui._addToConvert->setEnabled(ui._sourceClipTable->selectionModel()->hasSelection());
    ui._sourceClipTable->setFocus();
    if (ui._conversionTable->selectionModel()->selectedRows().size() == 1) ui._clipDetails->setEnabled(true);
    ui._clearList->setEnabled(ui._sourceClipTable->rowCount() > 0);
    ui._clearWorkList->setEnabled(ui._conversionTable->rowCount() > 0);

    for (QWidget* w : {static_cast<QWidget*>(ui._importSettingsView), static_cast<QWidget*>(ui._timelinePanel),
                       static_cast<QWidget*>(ui._conversionListPanel), static_cast<QWidget*>(ui._SourceScrollView),
                       static_cast<QWidget*>(ui._sourceClipTable)})
        setShown(w, true);
    ui._sourceClipTable->setEnabled(true);
    ui._sourceClipTable->viewport()->update();

    // The edit room goes once the import page has been laid out.
    QMetaObject::invokeMethod(&document_, [this] { step1HideEditRoomItems(); }, Qt::QueuedConnection);

    if (window_.isVisible()) document_.showImportTutorialIfNeeded();
}

void ProjectWindow::step1HideEditRoomItems()
{
    // The edit room may have been opened again before this queued call came round.
    if (state_.activePage != Page::ImportAndConversion) return;
    auto& ui = ui_;
    import_->showEditRoomImport(false);
    for (QWidget* w : {static_cast<QWidget*>(ui._editControlView), static_cast<QWidget*>(ui._mediaPlayerView),
                       static_cast<QWidget*>(ui._qbMovScrollView)})
        setShown(w, false);
    state_.bins->showEditBin(false);
    ui._editControlView->update();
    importPanel_->setPlayControlEnable(false);
    ui._removeFromList->setEnabled(false);
    editRoom_->close();
}

// ---- Edit room

void ProjectWindow::step2Click(QObject*)
{
    showEditRoom();
    templates_->offerTemplateBrowser();
}

void ProjectWindow::doStep2Click(QObject*)
{
    ui_._doConversions->setEnabled(false);
    ui_._doConversions->show();
    ui_._doStep2->setEnabled(false);
    ui_._doStep2->hide();
    step2Click(nullptr);
}

void ProjectWindow::showEditRoom()
{
    auto& ui = ui_;
    openPage(Page::EditRoom);
    import_->showEditRoomImport(true);
    importPanel_->setPlayControlEnable(false);

    importPanel_->setCurrentMovie(nullptr);
    setShown(ui._movieView, false);

    document_.initializeMediaPlayer();
    setShown(ui._mediaPlayerView, true);
    ui._mainContentView->update();
    ui._mediaPlayerView->update();

    player_->setScrubbing(true);
    player_->showTransport(true);
    player_->initializeTimeline();
    setShown(ui._editControlView, true);
    ui._editControlView->update();

    setShown(ui._qbMovScrollView, true);
    state_.bins->showEditBin(true);
    ui._clearList->setEnabled(!state_.bins->editBinItems().empty());
    editRoom_->open();

    window_.update();
    for (QWidget* w : {static_cast<QWidget*>(ui._importFile), static_cast<QWidget*>(ui._timelinePanel),
                       static_cast<QWidget*>(ui._importSettingsView), static_cast<QWidget*>(ui._conversionListPanel),
                       static_cast<QWidget*>(ui._sourceClipTable), static_cast<QWidget*>(ui._SourceScrollView)})
        setShown(w, false);
    ui._sourceClipTable->setEnabled(false);
    ui._clipDetails->setEnabled(false);
    showExportButtonIfAppropriate();
    player_->setScrubbing(false);
}

// ---- Export page

void ProjectWindow::step3Click(QObject*)
{
    auto& ui = ui_;
    player_->showTransport(false);
    openPage(Page::Export);
    setShown(ui._conversionListPanel, false);
    export_->showExportSummary();
}

// ---- Refresh

void ProjectWindow::refreshScreen(const qb::platform::Notification& note)
{
    document_.redrawEditedItem(QString());
    // Every window hears every clip, and a clip posts this as its state is read or chosen too:
    // only a change of the clip this window's panels edit is a change of this project.
    const auto* edited = dynamic_cast<const QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(
        state_.editedItem.get());
    if (edited && note.object == static_cast<const void*>(edited) && !document_.choosingEditedItem())
        document_.setDocumentModified(true);
    showExportButtonIfAppropriate();
}

}  // namespace qb::document
