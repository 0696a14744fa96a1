// Whether the project may close: running conversions, a running export and unsaved changes,
// asked once ahead by a quit that asks every window.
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

}  // namespace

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

bool ZQSController::conversionsLetWindowClose()
{
    // A quit nobody can answer (a termination signal) stops the running conversions as their
    // Stop would, and waits for them to wind down: no half-written movie is left behind.
    const auto& running = projectWindow_.conversion().converting();
    if (!running.empty() && closingWithoutQuestions) {
        projectWindow_.conversion().stopEveryConversion();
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
    if (!projectWindow_.conversion().conversionStopped()) {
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
    if (!closingWithoutQuestions && projectWindow_.exportPage().isExportingMovie()) {
        showWindowAsked(window_.get());
        if (!projectWindow_.exportPage().cancelExportToClose()) return false;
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


// ---- The window's close

void ZQSController::windowWillClose()
{
    windowClosed_ = true;
    observers_.clear();
    // The project is no longer open here, whenever the document itself goes.
    openRecord_.release();
}

void ZQSController::releaseEditedItemAtClose()
{
    if (!state_.editedItem) return;
    if (engineTarget_) {
        const auto& edited = state_.editedItem;
        edited->removeFrameIndexPlayHeadLocationNotificationRequest(engineTarget_);
        edited->removePlayHeadStateChangedNotificationRequest(engineTarget_);
    }
    releaseEditedBinItem();
}

void ZQSController::windowDidClose()
{
    state_.editedItem.reset();
    loadClipSettings();
    for (int row = int(state_.bins->editBinItems().size()) - 1; row >= 0; --row)
        state_.bins->removeEditBinRow(row);
    if (state_.playList) {
        state_.playList->removeAllFrameIndexPlayHeadLocationNotificationRequests();
        state_.playList->removeAllNormalizedPlayHeadLocationNotificationRequests();
        state_.playList->removeAllPlayListPropertiesChangedNotificationRequest();
        state_.playList->clearFileNameQueryCallback();
        state_.playList->clearFontPropertiesQueryCallback();
    }
    statics_.giveBack();
}

void ZQSController::forgetRelinkAnswers() { relink_->forgetAnswers(); }
