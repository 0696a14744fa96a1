/*
 * Builds four modal dialogs in code: the offer of an update, its result, the steps to finish it on
 * the camera, and the accessory's name and password. Button clicks pass a tag to QDialog::done,
 * and that tag comes back as the answer of runDeviceDialog. The offer and the result settle their
 * text in windowDidLoad at the first runModal; from then on new values rewrite it at once. The
 * first three dialogs have a shared instance that keeps its state between showings, while the
 * settings dialog works on one device and writes to it only on OK.
 */
#include "app/devices/windows/FirmwareDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "app/devices/CameraCardUpdate.h"
#include "app/devices/Version.h"
#include "app/devices/ZorviDevice.h"
#include "app/devices/windows/DialogText.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::devices {
namespace {

// Built at the first call, so it can be set or read at any point of the start-up. An empty runner
// stands for QDialog::exec.
DeviceDialogRunner& runnerSlot() {
  static DeviceDialogRunner runner;
  return runner;
}

// The handler copies the action and the tag, since both parameters are gone by the time of a
// click. The dialog is the connection's context, so the handler is dropped together with the
// dialog that the action uses.
QPushButton* tagButton(QDialog* dialog, const QString& text, int tag,
                       const std::function<void(int)>& action) {
  auto* button = new QPushButton(text, dialog);
  QObject::connect(button, &QPushButton::clicked, dialog, [action, tag] { action(tag); });
  return button;
}

// Printable ASCII: what the accessory can keep.
bool isPrintableAscii(const QString& text) {
  // QChar holds UTF-16 units: space (0x20) to tilde (0x7e) pass, while a tab (0x09), é (0xe9) and
  // both halves of a surrogate pair fail. Empty text passes.
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
  return true;
}

}  // namespace

void setDeviceDialogRunner(DeviceDialogRunner runner) { runnerSlot() = std::move(runner); }

int runDeviceDialog(QDialog& dialog) {
  // Escape or closing the window ends exec with QDialog::Rejected, which is 0 and so equals
  // kCancelTag. The code is taken before close(), which also hides a dialog that a replaced runner
  // left open.
  const int code = runnerSlot() ? runnerSlot()(dialog) : dialog.exec();
  dialog.close();
  return code;
}

// ---- FWUpdateWindowController ----

FWUpdateWindowController& FWUpdateWindowController::sharedInstance() {
  // Made at first use, when the QApplication must already exist, and never deleted, so its widgets
  // are not destroyed after the application at exit.
  static auto* instance = new FWUpdateWindowController;
  return *instance;
}

FWUpdateWindowController::FWUpdateWindowController(QWidget* parent) : QDialog(parent) {
  useStudioBackground(this);
  setWindowTitle(tr("Firmware Update"));
  title_ = titleLabel(this, tr("Firmware Update Available"));
  message_ = messageLabel(this);
  image_ = new QLabel(this);
  image_->setFixedSize(128, 128);
  image_->setAlignment(Qt::AlignCenter);
  QPixmap badge(128, 128);  // a plain badge until a device picture is given
  badge.fill(QColor::fromRgbF(0.196f, 0.698f, 0.898f));
  image_->setPixmap(badge);
  // Goes through setMessage so that messageText_ holds this prompt: windowDidLoad takes the
  // default from there.
  setMessage(message_, messageText_,
             tr("New firmware is available for your Zorvi device.\nUpdate it now?"));
  auto* row = new QHBoxLayout;
  row->addWidget(image_, 0, Qt::AlignTop);
  row->addWidget(message_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addLayout(row, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(tagButton(this, tr("Cancel"), kCancelTag, [this](int t) { done(t); }));
  auto* update = tagButton(this, tr("Update"), kOKTag, [this](int t) { done(t); });
  update->setDefault(true);
  buttons->addWidget(update);
  layout->addLayout(buttons);
  setMinimumWidth(520);
}

// Runs once, before the first showing, while the picture and text are still the constructor's;
// these become the defaults. They must be saved before apply(), which overwrites both.
void FWUpdateWindowController::windowDidLoad() {
  defaultImage_ = image_->pixmap();
  defaultPrompt_ = messageText_;
  loaded_ = true;
  apply();
}

// Starts from the defaults each time, so a missing picture or prompt brings back the window's own
// instead of what the previous device left. An empty prompt that is given still counts as given
// and shows no text.
void FWUpdateWindowController::apply() {
  image_->setPixmap(overrideImage_.value_or(defaultImage_));
  setMessage(message_, messageText_, overridePrompt_.value_or(defaultPrompt_));
}

QPixmap FWUpdateWindowController::shownImage() const { return image_->pixmap(); }

int FWUpdateWindowController::runModal() {
  if (!loaded_) windowDidLoad();
  return runDeviceDialog(*this);
}

// Both overrides are replaced on each call, so nullopt clears an earlier one. A loaded window
// shows them at once; for a new one runModal() calls windowDidLoad(), which saves the defaults and
// then applies the overrides. Applying them here before that would use defaults that are still
// empty.
int FWUpdateWindowController::runModalFor(const std::optional<QPixmap>& image,
                                          const std::optional<QString>& prompt) {
  overrideImage_ = image;
  overridePrompt_ = prompt;
  if (loaded_) apply();
  return runModal();
}

// ---- FWUpdateDoneController ----

FWUpdateDoneController& FWUpdateDoneController::sharedInstance() {
  static auto* instance = new FWUpdateDoneController;
  return *instance;
}

FWUpdateDoneController::FWUpdateDoneController(QWidget* parent) : QDialog(parent) {
  useStudioBackground(this);
  setWindowTitle(tr("Firmware Update"));
  title_ = titleLabel(this, tr("Firmware Update"));
  message_ = messageLabel(this);
  ok_ = tagButton(this, tr("OK"), kOKTag, [this](int tag) { done(tag); });
  ok_->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addWidget(message_, 1);
  layout->addWidget(ok_, 0, Qt::AlignRight);
  setMinimumWidth(600);
}

// Chooses by outcome first, then by device type. On failure only the remote and the
// second-generation camera have texts of their own, so an accessory gets the advice about USB
// devices. `shown` changes the wording only for a failed remote and for a failed camera with no
// space figure.
QString FWUpdateDoneController::message(bool successful, int deviceType, std::uint64_t spaceNeeded,
                                        bool shown) {
  if (successful) {
    switch (deviceType) {
      case kRemote:
        return QStringLiteral("Update of your Wi-Fi Remote is complete.");
      case kAccessory:
        return QStringLiteral("Update of your Wi-Fi Tessel\u2122 is complete.");
      case kSecondGenerationCamera:
        return QStringLiteral("Update of your HD VANT2 is complete.");
      default:
        return QStringLiteral("Update of your Zorvi device is complete.");
    }
  }
  if (deviceType == kRemote)
    return shown ? QStringLiteral(
                       "WARNING: Update attempt failed. \n\nPlease close this window, make sure "
                       "your Wi-Fi Remote is fully\ncharged and powered ON, then select the "
                       "Wi-Fi Remote from the\nlist and press the \"UPDATE\" button to try again.")
                 : QStringLiteral(
                       "Update failed. Make sure the Remote Control is charged,\nand "
                       "turned on, and try again.");
  if (deviceType == kSecondGenerationCamera) {
    // Zero leaves out the request for free space, since there is no amount to name.
    if (spaceNeeded == 0)
      return shown ? QStringLiteral(
                         "Firmware update failed.\nUnable to write to SD media. Please verigy it "
                         "is unlocked and try again.\nYou may need to reconnect your camera "
                         "before retrying.")
                   : QStringLiteral(
                         "Firmware update failed.\nUnable to write to SD media. Please verify it "
                         "is unlocked and try again.\nYou may need to reconnect your camera "
                         "before retrying.");
    return QStringLiteral(
               "Firmware update failed.\nUnable to write to SD media. Please verify it is "
               "unlocked,\nhas %1MBytes available and try again.\nYou may need to reconnect "
               "your camera before retrying.")
        .arg(megabytesNeeded(spaceNeeded));
  }
  return QStringLiteral(
      "Update failed. Try unplugging all other USB devices,\nincluding external monitors, and "
      "try again.");
}

// Uses the values set so far and passes false for `shown`, as no result has been on screen yet.
// Later texts come from setUpdateSuccessful.
void FWUpdateDoneController::windowDidLoad() {
  setMessage(message_, messageText_, message(updateSuccessful_, deviceType_, spaceNeeded_, false));
  loaded_ = true;
}

// Before the first showing this only keeps the outcome, and windowDidLoad writes the text. On a
// loaded window it writes at once from the type and space held at that moment, so a setDeviceType
// after it changes no text. A failed remote thus reads "Update failed..." at the first showing and
// "WARNING: Update attempt failed..." when set again later.
void FWUpdateDoneController::setUpdateSuccessful(bool successful) {
  updateSuccessful_ = successful;
  if (loaded_)
    setMessage(message_, messageText_, message(successful, deviceType_, spaceNeeded_, true));
}

int FWUpdateDoneController::runModal() {
  if (!loaded_) windowDidLoad();
  return runDeviceDialog(*this);
}

// ---- FWManualUpdateController ----

FWManualUpdateController& FWManualUpdateController::sharedInstance() {
  static auto* instance = new FWManualUpdateController;
  return *instance;
}

FWManualUpdateController::FWManualUpdateController(QWidget* parent) : QDialog(parent) {
  useStudioBackground(this);
  setWindowTitle(tr("Firmware Update"));
  title_ = titleLabel(this, tr("Finish the Update on Your Camera"));
  message_ = messageLabel(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addWidget(message_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(tagButton(this, tr("Cancel"), kCancelTag, [this](int t) { done(t); }));
  auto* ok = tagButton(this, tr("OK"), kOKTag, [this](int t) { done(t); });
  ok->setDefault(true);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  setMinimumWidth(760);
  // Written with the initial number 70, so the window has the first set of steps even if runModal
  // comes before setPreviousVersion.
  setMessage(message_, messageText_, instructions(previousVersion_));
}

// There are three ranges: up to 123 the steps with a button held down, 124 to 169 the steps with a
// second restart and troubleshooting, 170 and above the short list. The number is not checked, so
// zero and negative ones take the first branch.
QString FWManualUpdateController::instructions(int v) {
  if (v <= 123)
    return QStringLiteral(
        "1. Disconnect your Zorvi camera. It will turn off.\n\nWARNING: Do not remove the SD "
        "Card from the camera\nuntil the update process is complete\n\n2. While holding the "
        "SHUTTER/SELECT button down, press the\nPOWER/MODE button to turn the camera on. "
        "Continue holding\ndown the SHUTTER/SELECT button.  After the camera turns on,\npress "
        "the POWER/MODE (3 times) until you see the Firmware\nDownload Icon on the camera "
        "display.  You can now release the\nSHUTTER/SELECT button.  The red light will flash "
        "for 20-25\nseconds and then the camera will automatically shut itself off.\n\n3. "
        "Press the POWER/MODE button again to turn the camera on.\n\n4. After the camera turns "
        "on, the red light will flash for 30-45\nseconds and the update will complete.\n\n5. "
        "Reconnect your Zorvi VANT2 to your computer via USB to\nconfirm your camera is now up "
        "to date.\n\n");
  if (v <= 169) {
    QString text = QStringLiteral(
        "1. Disconnect your Zorvi camera. It will turn off.\n\n2. Press the POWER/MODE button "
        "to turn the camera on.\n\n3. After the camera turns on, the update will start and the "
        "red\nlight will flash for approximately one minute.\n\n4. Turn camera off (unless "
        "it\u2019s already off) and then power it back on.\n\n5. After the camera turns on, the "
        "red light will flash for approximately\none minute. When the update completes the "
        "camera will display\nthe video mode screen.\n\n6. Reconnect your Zorvi VANT2 to your "
        "computer via USB to confirm\nyour camera is now up to date.\n\n\nTroubleshooting:\nIf "
        "firmware update takes longer than three minutes, do not remove\nyour SD Card. Remove "
        "and reinsert the battery and power the\ncamera back on. Firmware update should resume "
        "and complete.\n\n");
    // Read on each call, so a contact set later appears when the text is next built. A default
    // QSettings relies on the application's organization and name being set by then.
    const QSettings settings;
    const QString phone = settings.value(QStringLiteral("SupportTelephone")).toString();
    const QString web = settings.value(QStringLiteral("SupportWebPage")).toString();
    // One of the two is enough to add the paragraph. The two-argument arg() fills both places in
    // one pass, so a "%2" inside the phone text stays as it is.
    if (!phone.isEmpty() || !web.isEmpty())
      text += QStringLiteral("If you are still having problems please call\n%1 or visit %2\n")
                  .arg(phone, web);
    return text;
  }
  return QStringLiteral(
      "1. Disconnect your Zorvi camera.\n\n2. Press the POWER/MODE button to turn the camera "
      "on.\n\n3. Wait for the update process to complete.\n\n");
}

// Needs no loaded flag, unlike the other two shared dialogs: there is no default to save, so the
// text can be rewritten before or after the first showing.
void FWManualUpdateController::setPreviousVersion(int version) {
  previousVersion_ = version;
  setMessage(message_, messageText_, instructions(version));
}

int FWManualUpdateController::runModal() { return runDeviceDialog(*this); }

// ---- Accessory settings ----

AccessoryFieldValidator::AccessoryFieldValidator(QObject* parent) : MaxLengthFormatter(parent) {
  // As the text is ASCII, 32 characters are also 32 bytes in UTF-8.
  setMaximumLength(32);
}

// QLineEdit undoes an edit that is answered with Invalid, so a pasted text with one character
// outside the range is refused whole. The length is left to the base class.
QValidator::State AccessoryFieldValidator::validate(QString& input, int& pos) const {
  if (!isPrintableAscii(input)) return Invalid;
  return MaxLengthFormatter::validate(input, pos);
}

ConfiguretesselWindowController::ConfiguretesselWindowController(ZorviDevice& device,
                                                                 QWidget* parent)
    : QDialog(parent), device_(device) {
  useStudioBackground(this);
  setWindowTitle(tr("Configure Wi-Fi Tessel"));
  auto label = [this](const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* l = new QLabel(text, this);
    ZVQSTextFieldUtilities::setTextFieldColor(
        l, QColor(Qt::white), alignment, studioFont(QStringLiteral("PFDinTextPro-Regular"), 14));
    return l;
  };
  auto* validator = new AccessoryFieldValidator(this);
  // The texts are filled in before textChanged is connected: controlTextDidChange uses ok_, which
  // is made only further down. The fields are copies to edit, and the device stays unchanged until
  // OK.
  name_ = new QLineEdit(device.deviceSSID, this);
  passPhrase_ = new QLineEdit(device.devicePassPhrase(), this);
  for (QLineEdit* field : {name_, passPhrase_}) {
    field->setValidator(validator);
    connect(field, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
  }
  ok_ = tagButton(this, tr("OK"), kOKTag, [this](int t) { handleOKUpdate(t); });
  ok_->setDefault(true);
  // Until the first edit the button depends on the device's default password; after that
  // controlTextDidChange decides from the fields alone.
  ok_->setEnabled(!device.defaultPassword());

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label(device.deviceName, Qt::AlignCenter));
  auto* grid = new QGridLayout;
  grid->addWidget(label(tr("Serial Number:")), 0, 0);
  grid->addWidget(label(device.deviceSerialNumber), 0, 1);
  grid->addWidget(label(tr("Name:")), 1, 0);
  grid->addWidget(name_, 1, 1);
  grid->addWidget(label(tr("Password:")), 2, 0);
  grid->addWidget(passPhrase_, 2, 1);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(
      tagButton(this, tr("Cancel"), kCancelTag, [this](int t) { handleOKUpdate(t); }));
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  setMinimumWidth(420);
}

// Spaces count as characters. With a name given, the password "12345678" enables OK and "1234567"
// does not. The upper limit is left to the validator.
void ConfiguretesselWindowController::controlTextDidChange() {
  ok_->setEnabled(!name_->text().isEmpty() && passPhrase_->text().size() >= 8);
}

// The values are written before done(), so a caller that gets 1 from runModal finds them in the
// device. Cancel leaves the device as it was.
void ConfiguretesselWindowController::handleOKUpdate(int tag) {
  if (tag == kOKTag) {
    device_.setDevicePassPhrase(passPhrase_->text());
    device_.deviceSSID = name_->text();
  }
  done(tag);
}

int ConfiguretesselWindowController::runModal() { return runDeviceDialog(*this); }

}  // namespace qb::devices
