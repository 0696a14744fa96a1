// The project window's delegate: resize, close, activation and screen changes.
#include "app/document/ZQSController.h"

#include "app/corrections/dialogs/PresetListModel.h"
#include "app/document/MediaRelink.h"
#include "app/document/ProjectWindowLayout.h"
#include "app/document/export/ExportPage.h"
#include "app/document/ZQSControllerEngineTarget.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/ZVQSWindow.h"
#include "app/utilities/ZV_NSSliderNotifications.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "libs/metadata/AlertHook.h"
#include "libs/metadata/MetadataDictionary.h"
#include "ui_ZQSProjectDocument.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <system_error>

namespace {

constexpr const char* kAutoFindLastKey = "autoFindLast";
constexpr int kEditSplitFirstDivider = 118;
constexpr int k3DStripHeight = 23;

// The step arrows under the first and third step buttons, at the arrow bar's width.
void placeStepArrows(Ui::ZQSProjectDocument& ui)
{
    const auto places = qb::document::stepArrowPlaces(ui._arrowPanel->width(), ui._step1Arrow->width(),
                                                      ui._step3Arrow->width());
    ui._step1Arrow->move(places.first, ui._step1Arrow->y());
    ui._step3Arrow->move(places.third, ui._step3Arrow->y());
}

// A window asked about closing comes forward, so that the person sees which one asks.
void showWindowAsked(QWidget* window)
{
    if (!window || !window->isVisible()) return;
    window->raise();
    window->activateWindow();
}

// Ends the slider drags and commits the typed fields of the project window and the windows it
// shows (floating panels, full screen), so that the close question and Save know the values the
// person sees.
void takeInValuesInFlight(QWidget* projectWindow)
{
    std::vector<QWidget*> windows{projectWindow};
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* up = top->parentWidget(); up && top->isVisible(); up = up->parentWidget())
            if (up == projectWindow) {
                windows.push_back(top);
                break;
            }
    for (QWidget* w : windows) {
        // A drag ends where the knob is, before a question takes the pointer from it.
        for (auto* slider : w->findChildren<qb::ZV_NSSliderNotifications*>())
            if (slider->isSliderDown() || slider->isPressed()) slider->endDrag();
        // A value typed and not yet entered is taken as leaving its field takes it. A window
        // that lost the keyboard earlier did not take it then: that was the window's leaving,
        // not the field's.
        QWidget* focus = w->focusWidget();
        if (auto* field = qobject_cast<QLineEdit*>(focus); field && field->isModified()) {
            if (field->hasFocus()) {
                field->clearFocus();
            } else {
                QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
                QCoreApplication::sendEvent(field, &out);
            }
        } else if (auto* box = qobject_cast<QAbstractSpinBox*>(focus)) {
            box->interpretText();
        }
    }
}

// Qt tells a window's owner of these through events, not a delegate: one filter per document
// turns them into the delegate calls.
class WindowDelegate final : public QObject {
public:
    explicit WindowDelegate(ZQSController* owner) : QObject(owner), owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The arrows sit under the step buttons at the bar's width, which its layout sets after
        // the window's own resize has come and gone (a window opened at a saved size).
        if (watched == owner_->ui()->_arrowPanel && event->type() == QEvent::Resize) placeStepArrows(*owner_->ui());
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow()) return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::Resize: {
            auto* resize = static_cast<QResizeEvent*>(event);
            // Only the window system's resizes are the user's; the document's own moves (the
            // tutorials') arrive as sent events.
            if (event->spontaneous() && resize->oldSize().isValid()) {
                const QSize allowed = owner_->windowWillResize(window, resize->oldSize(), resize->size());
                if (allowed != resize->size()) {
                    window->resize(allowed);
                    return true;
                }
            }
            owner_->windowDidResize(window);
            break;
        }
        case QEvent::Close:
            if (!owner_->windowShouldClose(window)) {
                event->ignore();
                return true;
            }
            owner_->windowWillClose(window);
            break;
        case QEvent::WindowActivate:
            owner_->windowDidBecomeMain(window);
            break;
        case QEvent::WindowDeactivate:
            owner_->windowDidResignMain(window);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ZQSController* owner_;
};

}  // namespace

void ZQSController::becomeDelegateOf(QWidget* window)
{
    if (!window) return;
    if (!windowDelegate_) windowDelegate_ = new WindowDelegate(this);
    window->installEventFilter(windowDelegate_);
    if (window != window_.get()) return;
    ui_->_arrowPanel->installEventFilter(windowDelegate_);
    // The destination field takes what the row gains, so that it always reaches its button.
    ui_->destinationRow->setStretchFactor(ui_->_destinationPath, 1);
    ui_->destinationRow->setStretchFactor(ui_->_fileName, 0);
}


QSize ZQSController::windowWillResize(QWidget* window, const QSize& present, const QSize& proposed)
{
    return qb::document::allowedWindowSize(window == window_.get() && tutorial_->sheetShown(), present, proposed);
}

void ZQSController::windowDidResize(QWidget* window)
{
    if (window != window_.get()) return;
    auto& ui = *ui_;
    // The first pane gets 118; the second takes the rest of what the two had. A hidden split
    // has no sizes to share: set-up placed its divider.
    if (QSplitter* split = ui._editSplitPanels; split->count() > 1 && split->isVisible()) {
        QList<int> sizes = split->sizes();
        const int both = sizes[0] + sizes[1];
        if (both > kEditSplitFirstDivider) {
            sizes[0] = kEditSplitFirstDivider;
            sizes[1] = both - kEditSplitFirstDivider;
            split->setSizes(sizes);
        }
    }
    if (ui._3DScrollView->isVisible()) ui._3DScrollView->setFixedHeight(k3DStripHeight);

    placeStepArrows(ui);

    if (auto* picture = player_->visualizer()) picture->updateContext();
    if (auto* player = player_->mediaPlayer()) player->refreshVideo();
    ui._mediaPlayerView->update();
    if (auto* trim = player_->trimBar()) {
        trim->setDenormalizationSize(trim->size());
        trim->update();
    }
}

namespace {

ZQSController::UnsavedChangesQuestion& unsavedChangesQuestion()
{
    static ZQSController::UnsavedChangesQuestion question;
    return question;
}

std::atomic<bool> closingWithoutQuestions{false};

// How long a quit on a signal waits for stopped conversions to end.
constexpr qint64 kConversionWindDownMs = 20000;

}  // namespace

void ZQSController::setUnsavedChangesQuestion(UnsavedChangesQuestion question)
{
    unsavedChangesQuestion() = std::move(question);
}

void ZQSController::setClosingWithoutQuestions(bool on) { closingWithoutQuestions = on; }

bool ZQSController::isClosingWithoutQuestions() { return closingWithoutQuestions; }

bool ZQSController::windowShouldClose(QWidget* window)
{
    // A floating setting panel closes as a panel: the project's questions are its window's.
    if (window != window_.get()) return true;
    return agreeToClose();
}

bool ZQSController::conversionsLetWindowClose()
{
    // A quit nobody can answer (a termination signal) stops the running conversions as their
    // Stop would, and waits for them to wind down: no half-written movie is left behind.
    const auto& running = conversion_->converting();
    if (!running.empty() && closingWithoutQuestions) {
        conversion_->stopEveryConversion();
        QElapsedTimer waited;
        waited.start();
        while (!running.empty() && waited.elapsed() < kConversionWindDownMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (!running.empty()) {
            std::fprintf(stderr, "ZorviQuorbeamStudio: the conversions did not stop; the project stays open\n");
            return false;
        }
    }
    if (running.empty()) return true;
    // A queue the user stopped is still winding down: that needs no telling.
    if (!conversion_->conversionStopped()) {
        // A quit from another window: the one that refuses is the one to look at.
        showWindowAsked(window_.get());
        qb::showAlert("Stop all conversions before closing project\n"
                      "All conversions must be stopped before the window can be closed");
    }
    return false;
}

bool ZQSController::agreeToClose()
{
    // What the person typed or is dragging is what they see: it is in the project before anything asks.
    takeInValuesInFlight(window_.get());
    if (!conversionsLetWindowClose()) return false;
    // A running export is asked about first: it must end or be cancelled (a quit nobody can
    // answer ends it with the window).
    if (!closingWithoutQuestions && export_->isExportingMovie()) {
        showWindowAsked(window_.get());
        if (!export_->cancelExportToClose()) return false;
    }
    // Agreed to ahead, by a quit that asked every window first: asked once is enough.
    if (!closeAgreed_ && !mayCloseWithUnsavedChanges()) return false;
    closeAgreed_ = true;
    return true;
}

bool ZQSController::mayCloseWithUnsavedChanges()
{
    if (!isDocumentEdited() || closingWithoutQuestions || !unsavedChangesQuestion()) return true;
    showWindowAsked(window_.get());
    const int answer = unsavedChangesQuestion()(*this);
    if (answer <= 0) return answer == 0;
    QString error;
    if (saveDocument(&error)) return true;
    // A cancelled save panel says nothing; either way the window and its changes stay.
    if (!error.isEmpty()) qb::showAlert(tr("The project could not be saved: %1").arg(error).toStdString());
    return false;
}

void ZQSController::windowWillClose(QWidget* window)
{
    templates_->releaseTemplateReference();

    if (window == window_.get()) {
        windowClosed_ = true;
        player_->stopPresetRefresh();
        observers_.clear();
        refreshObserver_.reset();
        databases_->stopDatabaseNotices();
        monitorOutputs_->stopViewModeNotices();

        databases_->emptyPresets();

        if (_currentEditItem) {
            {
                // Only the selection's look: the item is let go below, not through the table.
                const QSignalBlocker quiet(ui_->_qbMovClipTable->selectionModel());
                ui_->_qbMovClipTable->clearSelection();
            }
            if (engineTarget_) {
                _currentEditItem->removeFrameIndexPlayHeadLocationNotificationRequest(engineTarget_);
                _currentEditItem->removePlayHeadStateChangedNotificationRequest(engineTarget_);
            }
            releaseEditedBinItem();
        }
        importPanel_->setCurrentMovie(nullptr);

        // A running export reads the storyboard and the engine's shared state: it ends first.
        export_->endMovieExport();
        if (player_->mediaPlayer()) setPlayerSpeedZeroAndPlayButtonPaused();
        player_->tearDown();

        _currentEditItem.reset();
        loadClipSettings();
        for (int row = int(bins_->editBinItems().size()) - 1; row >= 0; --row) bins_->removeEditBinRow(row);
        if (_playList) {
            _playList->removeAllFrameIndexPlayHeadLocationNotificationRequests();
            _playList->removeAllNormalizedPlayHeadLocationNotificationRequests();
            _playList->removeAllPlayListPropertiesChangedNotificationRequest();
            _playList->clearFileNameQueryCallback();
            _playList->clearFontPropertiesQueryCallback();
        }
        // Last: no player or timeline of this window uses the shared state any more.
        statics_.giveBack();
    } else if (auto* panel = qobject_cast<qb::ZVQSSettingPanel*>(window)) {
        const int index = panel->sourcePanel();
        const auto* panels = editRoom_->shownPanels();
        if (panels && index >= 0 && std::size_t(index) < panels->size() && (*panels)[std::size_t(index)])
            (*panels)[std::size_t(index)]->setExpanded(false);
    }

    relink_->forgetAnswers();
}

void ZQSController::windowDidBecomeMain(QWidget* window)
{
    if (window != window_.get()) return;
    if (!_justLoaded) {
        // The user comes back, perhaps from the codec's own viewer: its clip is the one to find.
        bins_->readCodecLastShown();
        QSettings().setValue(QLatin1String(kAutoFindLastKey), false);
    } else {
        // Cleared first: the tutorial's own window move may activate the window again.
        _justLoaded = false;
        // The import lists keep the widths the first layout gave them: a width the splitter was
        // never told is taken afresh from a list's size hint at a later relayout (a selection).
        // (Hidden, as under the edit room, it has no widths yet: its minimums hold then.)
        if (ui_->_importSplit->isVisible()) ui_->_importSplit->setSizes(ui_->_importSplit->sizes());
        showImportTutorialIfNeeded();
    }
    monitorOutputs_->windowDidBecomeMain();
    if (auto* browser = templates_->templateBrowser()) browser->refreshTemplates();
}

void ZQSController::windowDidResignMain(QWidget* window)
{
    if (window != window_.get()) return;
    monitorOutputs_->windowDidResignMain();
}
