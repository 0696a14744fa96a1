// The dialogs of firmware updates and accessory settings: the update result, the camera's
// instructions after a card update and the accessory's network settings. Each runs modally
// through `runDeviceDialog`, which tests replace to answer without a screen.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QValidator>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/uikit/MaxLengthFormatter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qb::devices {

class ZorviDevice;

// Runs a dialog modally and answers its code; replaced by tests.
using DeviceDialogRunner = std::function<int(QDialog&)>;
void setDeviceDialogRunner(DeviceDialogRunner runner);  // empty: QDialog::exec
int runDeviceDialog(QDialog& dialog);

// The button tags: 1 OK or Update.
constexpr int kOKTag = 1;
constexpr int kCancelTag = 0;

// Whether to update now (1) or not, with the device's picture and a prompt; a picture or
// prompt not given shows the window's own.
class FWUpdateWindowController : public QDialog {
  Q_OBJECT
 public:
  static FWUpdateWindowController& sharedInstance();
  explicit FWUpdateWindowController(QWidget* parent = nullptr);

  int runModal();
  // Before the window is first shown the two are kept and applied when it is.
  int runModalFor(const std::optional<QPixmap>& image, const std::optional<QString>& prompt);

  const QString& messageText() const { return messageText_; }
  QPixmap shownImage() const;

 private:
  void windowDidLoad();
  void apply();
  QLabel* title_;
  QLabel* message_;
  QLabel* image_;
  QString messageText_;
  QPixmap defaultImage_;
  QString defaultPrompt_;
  std::optional<QPixmap> overrideImage_;
  std::optional<QString> overridePrompt_;
  bool loaded_ = false;
};

// The result of an update. Callers set the type and the space first, then the outcome.
class FWUpdateDoneController : public QDialog {
  Q_OBJECT
 public:
  static FWUpdateDoneController& sharedInstance();
  explicit FWUpdateDoneController(QWidget* parent = nullptr);

  void setDeviceType(int type) { deviceType_ = type; }
  int deviceType() const { return deviceType_; }
  void setSpaceNeeded(std::uint64_t bytes) { spaceNeeded_ = bytes; }
  std::uint64_t spaceNeeded() const { return spaceNeeded_; }
  void setUpdateSuccessful(bool successful);
  bool updateSuccessful() const { return updateSuccessful_; }
  int runModal();

  // The message for an outcome; `shown` tells a window shown before from its first showing.
  static QString message(bool successful, int deviceType, std::uint64_t spaceNeeded, bool shown);
  const QString& messageText() const { return messageText_; }

 private:
  void windowDidLoad();
  QLabel* title_;
  QLabel* message_;
  QString messageText_;
  QPushButton* ok_;
  bool loaded_ = false;
  bool updateSuccessful_ = false;
  int deviceType_ = 0;
  std::atomic<std::uint64_t> spaceNeeded_{0};
};

// What to do on the camera after its card was prepared, by its previous firmware number.
class FWManualUpdateController : public QDialog {
  Q_OBJECT
 public:
  static FWManualUpdateController& sharedInstance();
  explicit FWManualUpdateController(QWidget* parent = nullptr);

  void setPreviousVersion(int version);
  int previousVersion() const { return previousVersion_; }
  int runModal();

  // The instructions for a previous firmware number. The support contact of the middle
  // instructions comes from the settings "SupportTelephone" and "SupportWebPage" (none by
  // default: the paragraph is left out).
  static QString instructions(int previousVersion);
  const QString& messageText() const { return messageText_; }

 private:
  QLabel* title_;
  QLabel* message_;
  QString messageText_;
  int previousVersion_ = 70;
};

// Accessory settings fields take printable ASCII only (the accessory keeps nothing else),
// at most 32 characters.
class AccessoryFieldValidator : public MaxLengthFormatter {
  Q_OBJECT
 public:
  explicit AccessoryFieldValidator(QObject* parent = nullptr);
  State validate(QString& input, int& pos) const override;
};

// The accessory's network name and pass phrase; made anew for each edit, for a device that
// outlives it.
class ConfiguretesselWindowController : public QDialog {
  Q_OBJECT
 public:
  explicit ConfiguretesselWindowController(ZorviDevice& device, QWidget* parent = nullptr);

  // OK (tag 1) writes both fields into the device; any tag ends the dialog with it.
  void handleOKUpdate(int tag);
  int runModal();

  QLineEdit* nameField() const { return name_; }
  QLineEdit* passPhraseField() const { return passPhrase_; }
  QPushButton* okButton() const { return ok_; }

 private:
  void controlTextDidChange();
  ZorviDevice& device_;
  QLineEdit* name_;
  QLineEdit* passPhrase_;
  QPushButton* ok_;
};

}  // namespace qb::devices
