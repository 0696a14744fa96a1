// The windows shown while firmware moves: the download to the computer (with Cancel), the
// write to a device or card, and the question asked about an accessory found on its factory
// settings.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qb::devices {

// The firmware download to the computer; its button tells the delegate.
class FWStatusWindowController : public QDialog {
  Q_OBJECT
 public:
  static FWStatusWindowController& sharedInstance();
  explicit FWStatusWindowController(QWidget* parent = nullptr);

  // None: "Zorvi device".
  void setDeviceName(const std::optional<QString>& name);
  const std::optional<QString>& deviceName() const { return deviceName_; }
  // Told the pressed button's tag.
  void setDelegate(std::function<void(int tag)> statusOKCancel) { delegate_ = std::move(statusOKCancel); }
  void showStatus(bool show);
  void setProgress(double percent);
  void handleOKUpdate(int tag);

  const QString& messageText() const { return messageText_; }
  QProgressBar* progressBar() const { return progress_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  QLabel* title_;
  QLabel* message_;
  QString messageText_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  std::function<void(int)> delegate_;
  std::optional<QString> deviceName_;
};

// A firmware write to a device, or a card being prepared.
class FWUpdateStatusWindowController : public QDialog {
  Q_OBJECT
 public:
  static FWUpdateStatusWindowController& sharedInstance();
  explicit FWUpdateStatusWindowController(QWidget* parent = nullptr);

  void setDeviceName(const std::optional<QString>& name);
  const std::optional<QString>& deviceName() const { return deviceName_; }
  void showStatus(bool show);
  void showIndeterminateStatus(bool show);
  // Shown modal to `docWindow` only, in front of it; false hides it and frees that window.
  void showStatusSheet(bool show, QWidget* docWindow);
  void setProgress(double percent);

  const QString& messageText() const { return messageText_; }
  QProgressBar* progressBar() const { return progress_; }

 private:
  QLabel* title_;
  QLabel* message_;
  QString messageText_;
  QProgressBar* progress_;
  std::optional<QString> deviceName_;
};

// Shown while new settings are written into the accessory.
class TQEnvironmentWriteController : public QDialog {
  Q_OBJECT
 public:
  static TQEnvironmentWriteController& sharedInstance();
  explicit TQEnvironmentWriteController(QWidget* parent = nullptr);

  // True runs the busy bar, false stops it.
  void setDoingWrite(bool doing);
  bool doingWrite() const { return doingWrite_; }
  QLabel* tesselEnvTitle() const { return title_; }
  QLabel* tesselEnvMessage() const { return message_; }
  QProgressBar* updateProgress() const { return progress_; }

 private:
  QLabel* title_;
  QLabel* message_;
  QProgressBar* progress_;
  bool doingWrite_ = false;
};

// An accessory found on its factory settings: OK (tag 1) or Cancel (tag 0), and whether to
// ask again; what follows is the caller's.
class TQConfigWindowController : public QDialog {
  Q_OBJECT
 public:
  static TQConfigWindowController& sharedInstance();
  explicit TQConfigWindowController(QWidget* parent = nullptr);

  void handleOKCancel(int tag) { done(tag); }
  int runModal();

  QLabel* tesselConfigTitle() const { return title_; }
  QLabel* tesselConfigMessage() const { return message_; }
  QPushButton* okConfig() const { return ok_; }
  QPushButton* cancel() const { return cancel_; }
  QCheckBox* dontAskAgain() const { return dontAskAgain_; }

 private:
  QLabel* title_;
  QLabel* message_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QCheckBox* dontAskAgain_;
};

}  // namespace qb::devices
