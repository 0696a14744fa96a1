/*
 * Builds and drives four dialogs: two that follow a firmware transfer, one shown during a settings
 * write, and one that asks a question. The first three get their heading, message and bar from
 * stackStatus; the fourth lays out its own buttons. Each sharedInstance() creates its dialog on
 * the first call and keeps it, so bar range, modality and message carry over from one showing to
 * the next, and the show methods reset what they need. Progress comes in as percent and passes
 * through barValue to a bar that counts to 1000.
 */
#include "app/devices/windows/StatusWindows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "app/devices/windows/DialogText.h"
#include "app/devices/windows/FirmwareDialogs.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::devices {
namespace {

QProgressBar* percentBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, 1000);  // tenths of a percent
  bar->setTextVisible(false);
  return bar;
}

// NaN and infinity are caught first, since clamp lets NaN through and rounding it has no defined
// result; infinity therefore gives 0, not a full bar. 42.37 becomes 423.7 and then 424, while 130
// is held to 100 and gives 1000.
int barValue(double percent) {
  if (!std::isfinite(percent)) return 0;
  return static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0) * 10));
}

// The status windows' shared face: heading, message and bar stacked on the studio ground.
QVBoxLayout* stackStatus(QDialog* window, const QString& windowTitle, const QString& heading,
                         QLabel*& title, QLabel*& message, QProgressBar*& progress) {
  useStudioBackground(window);
  window->setWindowTitle(windowTitle);
  title = titleLabel(window, heading);
  message = messageLabel(window);
  progress = percentBar(window);
  // The layout is installed on the window and makes the added widgets its children, so the
  // pointers handed back stay valid as long as the window does.
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(title);
  layout->addWidget(message);
  layout->addWidget(progress);
  window->setMinimumWidth(480);
  return layout;
}

// In front of the device list without taking the keyboard.
void bringToFront(QDialog* window, bool key) {
  if (!key) window->setAttribute(Qt::WA_ShowWithoutActivating);
  window->show();
  window->raise();
  if (key) window->activateWindow();
}

}  // namespace

// ---- FWStatusWindowController ----

FWStatusWindowController& FWStatusWindowController::sharedInstance() {
  // Made on the first call and never deleted, so no widget destructor runs after the QApplication
  // is gone.
  static auto* instance = new FWStatusWindowController;
  return *instance;
}

FWStatusWindowController::FWStatusWindowController(QWidget* parent) : QDialog(parent) {
  auto* layout = stackStatus(this, tr("Firmware Download"), tr("Downloading Firmware"), title_,
                             message_, progress_);
  cancel_ = new QPushButton(tr("Cancel"), this);
  // Cancel does not hide the window itself; the tag goes to the delegate, which has to act on it.
  connect(cancel_, &QPushButton::clicked, this, [this] { handleOKUpdate(kCancelTag); });
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  setDeviceName(std::nullopt);
}

void FWStatusWindowController::setDeviceName(const std::optional<QString>& name) {
  deviceName_ = name;
  // Without a name the text ends in "your Zorvi device."; a name that is present but empty is used
  // as it stands.
  setMessage(message_, messageText_,
          QStringLiteral("Downloading firmware to your computer.\nDo not disconnect your %1.")
              .arg(name.value_or(QStringLiteral("Zorvi device"))));
}

void FWStatusWindowController::showStatus(bool show) {
  if (show) {
    progress_->setValue(0);
    bringToFront(this, false);
  } else {
    hide();
  }
}

void FWStatusWindowController::setProgress(double percent) { progress_->setValue(barValue(percent)); }

void FWStatusWindowController::handleOKUpdate(int tag) {
  if (delegate_) delegate_(tag);
}

// ---- FWUpdateStatusWindowController ----

FWUpdateStatusWindowController& FWUpdateStatusWindowController::sharedInstance() {
  static auto* instance = new FWUpdateStatusWindowController;
  return *instance;
}

FWUpdateStatusWindowController::FWUpdateStatusWindowController(QWidget* parent)
    : QDialog(parent) {
  stackStatus(this, tr("Firmware Update"), tr("Updating Firmware"), title_, message_, progress_);
  setDeviceName(std::nullopt);
}

void FWUpdateStatusWindowController::setDeviceName(const std::optional<QString>& name) {
  deviceName_ = name;
  setMessage(message_, messageText_,
          QStringLiteral("Firmware update in progress.\nDo not disconnect your %1.")
              .arg(name.value_or(QStringLiteral("Zorvi device"))));
}

void FWUpdateStatusWindowController::showStatus(bool show) {
  if (show) {
    // showIndeterminateStatus may have left the range at 0 to 0, where no percentage can be shown.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    bringToFront(this, true);
  } else {
    hide();
  }
}

void FWUpdateStatusWindowController::showIndeterminateStatus(bool show) {
  if (show) {
    progress_->setRange(0, 0);  // a busy bar
    bringToFront(this, false);
  } else {
    progress_->setRange(0, 1000);
    hide();
  }
}

void FWUpdateStatusWindowController::showStatusSheet(bool show, QWidget* docWindow) {
  if (show) {
    // Set before showing, because Qt applies a change of modality only the next time the window is
    // shown.
    setWindowModality(Qt::WindowModal);
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    // Tied to the document window without being its child, so closing that window never
    // takes this shared one with it.
    winId();
    // A document window without a native handle yet gives nothing to attach to, so the dialog then
    // opens without a transient parent.
    if (docWindow && docWindow->window()->windowHandle())
      windowHandle()->setTransientParent(docWindow->window()->windowHandle());
    QDialog::show();
    raise();
  } else {
    hide();
    // Undoes what showing as a sheet set, after hiding, so a later showStatus opens as an ordinary
    // non-modal window.
    if (windowHandle()) windowHandle()->setTransientParent(nullptr);
    setWindowModality(Qt::NonModal);
  }
}

void FWUpdateStatusWindowController::setProgress(double percent) {
  progress_->setValue(barValue(percent));
}

// ---- TQEnvironmentWriteController ----

TQEnvironmentWriteController& TQEnvironmentWriteController::sharedInstance() {
  static auto* instance = new TQEnvironmentWriteController;
  return *instance;
}

TQEnvironmentWriteController::TQEnvironmentWriteController(QWidget* parent) : QDialog(parent) {
  stackStatus(this, tr("Wi-Fi Tessel"), tr("Saving Settings"), title_, message_, progress_);
  QString kept;
  setMessage(message_, kept,
             tr("Writing the new settings to your Wi-Fi Tessel\u2122.\nDo not disconnect it."));
}

void TQEnvironmentWriteController::setDoingWrite(bool doing) {
  doingWrite_ = doing;
  // Minimum and maximum both 0 put the bar in its busy state; showing and hiding the window is
  // left to the caller.
  progress_->setRange(0, doing ? 0 : 1000);  // a busy bar while writing
}

// ---- TQConfigWindowController ----

TQConfigWindowController& TQConfigWindowController::sharedInstance() {
  static auto* instance = new TQConfigWindowController;
  return *instance;
}

TQConfigWindowController::TQConfigWindowController(QWidget* parent) : QDialog(parent) {
  useStudioBackground(this);
  setWindowTitle(tr("Wi-Fi Tessel"));
  title_ = titleLabel(this, tr("Wi-Fi Tessel Found"));
  message_ = messageLabel(this);
  QString kept;
  setMessage(message_, kept,
             tr("A Wi-Fi Tessel with its factory settings is connected.\nSet its network name "
                "and password now?"));
  ok_ = new QPushButton(tr("OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(tr("Cancel"), this);
  dontAskAgain_ = new QCheckBox(tr("Don't ask again"), this);
  // The tag goes to done(), so result() reads 1 for OK and 0 for Cancel, the same 0 that closing
  // with Escape gives.
  connect(ok_, &QPushButton::clicked, this, [this] { handleOKCancel(kOKTag); });
  connect(cancel_, &QPushButton::clicked, this, [this] { handleOKCancel(kCancelTag); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addWidget(message_);
  auto* row = new QHBoxLayout;
  row->addWidget(dontAskAgain_);
  row->addStretch();
  row->addWidget(cancel_);
  row->addWidget(ok_);
  layout->addLayout(row);
  setMinimumWidth(480);
}

int TQConfigWindowController::runModal() { return runDeviceDialog(*this); }

}  // namespace qb::devices
