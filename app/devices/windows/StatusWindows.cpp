#include "app/devices/windows/StatusWindows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/devices/windows/FirmwareDialogs.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::devices {
namespace {

QLabel* styled(QWidget* parent, const QString& text, const char* font, int size) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setText(text);
  ZVQSTextFieldUtilities::setTextFieldColor(label, QColor(Qt::white),
                                            studioFont(QString::fromLatin1(font), size), true);
  return label;
}

void restyle(QLabel* label, QString& kept, const QString& text) {
  kept = text;
  label->setText(text);
  ZVQSTextFieldUtilities::setTextFieldColor(
      label, QColor(Qt::white), studioFont(QStringLiteral("PFDinTextPro-Regular"), 16), true);
}

QProgressBar* percentBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, 1000);  // tenths of a percent
  bar->setTextVisible(false);
  return bar;
}

int barValue(double percent) {
  if (!std::isfinite(percent)) return 0;
  return static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0) * 10));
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
  static auto* instance = new FWStatusWindowController;
  return *instance;
}

FWStatusWindowController::FWStatusWindowController(QWidget* parent) : QDialog(parent) {
  useStudioBackground(this);
  setWindowTitle(tr("Firmware Download"));
  title_ = styled(this, tr("Downloading Firmware"), "PFDinTextPro-Bold", 24);
  message_ = styled(this, {}, "PFDinTextPro-Regular", 16);
  progress_ = percentBar(this);
  cancel_ = new QPushButton(tr("Cancel"), this);
  connect(cancel_, &QPushButton::clicked, this, [this] { handleOKUpdate(kCancelTag); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addWidget(message_);
  layout->addWidget(progress_);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  setMinimumWidth(480);
  setDeviceName(std::nullopt);
}

void FWStatusWindowController::setDeviceName(const std::optional<QString>& name) {
  deviceName_ = name;
  restyle(message_, messageText_,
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
  useStudioBackground(this);
  setWindowTitle(tr("Firmware Update"));
  title_ = styled(this, tr("Updating Firmware"), "PFDinTextPro-Bold", 24);
  message_ = styled(this, {}, "PFDinTextPro-Regular", 16);
  progress_ = percentBar(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addWidget(message_);
  layout->addWidget(progress_);
  setMinimumWidth(480);
  setDeviceName(std::nullopt);
}

void FWUpdateStatusWindowController::setDeviceName(const std::optional<QString>& name) {
  deviceName_ = name;
  restyle(message_, messageText_,
          QStringLiteral("Firmware update in progress.\nDo not disconnect your %1.")
              .arg(name.value_or(QStringLiteral("Zorvi device"))));
}

void FWUpdateStatusWindowController::showStatus(bool show) {
  if (show) {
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

void FWUpdateStatusWindowController::setProgress(double percent) {
  progress_->setValue(barValue(percent));
}

// ---- TQConfigWindowController ----

TQConfigWindowController& TQConfigWindowController::sharedInstance() {
  static auto* instance = new TQConfigWindowController;
  return *instance;
}

TQConfigWindowController::TQConfigWindowController(QWidget* parent) : QDialog(parent) {
  useStudioBackground(this);
  setWindowTitle(tr("Wi-Fi Tessel"));
  title_ = styled(this, tr("Wi-Fi Tessel Found"), "PFDinTextPro-Bold", 24);
  message_ = styled(this,
                    tr("A Wi-Fi Tessel with its factory settings is connected.\nSet its network "
                       "name and password now?"),
                    "PFDinTextPro-Regular", 16);
  ok_ = new QPushButton(tr("OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(tr("Cancel"), this);
  dontAskAgain_ = new QCheckBox(tr("Don't ask again"), this);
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
