/*
 * Checks the firmware dialogs and the Tessel settings window through their texts, buttons, key
 * handling and drawn pixels. Message rules are tried on the static functions first and then
 * through a dialog's setters and runModal. No test waits for a user: a runner installed with
 * setDeviceDialogRunner answers runModal, so it must be in place before that call. That runner is
 * shared by the dialogs, and ScriptedRunner's destructor or an explicit empty runner clears it
 * again.
 */
#include "app/devices/windows/FirmwareDialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include "app/devices/ZorviDevice.h"
#include "app/devices/windows/tests/ScriptedRunner.h"

namespace qb::devices {
namespace {

using test::ScriptedRunner;

// The arguments are the outcome, the device type, the bytes needed and a flag. For a failed remote
// the flag turns the plain failure text into the warning, the same change the next test gets by
// reporting a second failure on a dialog already shown.
TEST(FWUpdateDoneController, MessagesByOutcomeTypeAndSpace) {
  using C = FWUpdateDoneController;
  EXPECT_EQ(C::message(true, kRemote, 0, false), "Update of your Wi-Fi Remote is complete.");
  EXPECT_EQ(C::message(true, kAccessory, 0, true), "Update of your Wi-Fi Tessel\u2122 is complete.");
  // A type without a name of its own falls back to the general wording.
  EXPECT_EQ(C::message(true, 9, 0, true), "Update of your Zorvi device is complete.");
  EXPECT_TRUE(C::message(false, kRemote, 0, false).startsWith("Update failed. Make sure"));
  EXPECT_TRUE(C::message(false, kRemote, 0, true).startsWith("WARNING: Update attempt failed."));
  EXPECT_TRUE(C::message(false, kAccessory, 5, true).startsWith("Update failed. Try unplugging"));
  struct Case {
    std::uint64_t bytes;
    const char* megabytes;
  };
  // The figure is whole millions of bytes plus one: 2500000 gives 2 + 1 = 3, and exactly 1000000
  // gives 2, which plain rounding up would not. The largest value guards against overflow, since
  // adding to the bytes before dividing would wrap round; 18446744073709 + 1 is expected.
  for (const Case& c : {Case{1, "has 1MBytes"}, Case{2500000, "has 3MBytes"},
                        Case{1000000, "has 2MBytes"},
                        Case{UINT64_MAX, "has 18446744073710MBytes"}})
    EXPECT_TRUE(C::message(false, kSecondGenerationCamera, c.bytes, false).contains(c.megabytes))
        << c.bytes;
  // With no byte count there is no size to name, so the camera's failure text asks about the lock
  // instead.
  EXPECT_TRUE(C::message(false, kSecondGenerationCamera, 0, false)
                  .contains("Please verify it is unlocked and try again."));
}

TEST(FWUpdateDoneController, MessageFollowsTheOutcomeOnceShown) {
  ScriptedRunner runner;
  FWUpdateDoneController dialog;
  // Type, space and outcome are all set before runModal, and the text is first read after it.
  dialog.setDeviceType(kRemote);
  dialog.setSpaceNeeded(0);
  dialog.setUpdateSuccessful(false);
  EXPECT_EQ(dialog.runModal(), kOKTag);
  EXPECT_TRUE(dialog.messageText().startsWith("Update failed. Make sure"));
  // The dialog has been shown by now, so the setter changes the text at once, without another
  // runModal. A second failure brings the warning.
  dialog.setUpdateSuccessful(false);
  EXPECT_TRUE(dialog.messageText().startsWith("WARNING: Update attempt failed."));
  dialog.setUpdateSuccessful(true);
  EXPECT_EQ(dialog.messageText(), "Update of your Wi-Fi Remote is complete.");
}

TEST(FWManualUpdateController, InstructionsByPreviousVersion) {
  struct Case {
    int version;
    const char* begins;
  };
  // Each string runs just far enough to tell the three texts apart. The versions below sit on both
  // sides of each change: 123 and 124, then 169 and 170.
  const QString first = "1. Disconnect your Zorvi camera. It will turn off.\n\nWARNING";
  const QString second = "1. Disconnect your Zorvi camera. It will turn off.\n\n2. Press";
  const QString third = "1. Disconnect your Zorvi camera.\n\n2. Press";
  FWManualUpdateController dialog;
  for (const auto& [v, expected] : std::vector<std::pair<int, QString>>{
           {123, first}, {124, second}, {169, second}, {170, third}}) {
    dialog.setPreviousVersion(v);
    EXPECT_TRUE(dialog.messageText().startsWith(expected)) << v;
  }
  // The support paragraph only once the deployment names a contact.
  EXPECT_FALSE(FWManualUpdateController::instructions(130).contains("please call"));
  // A default QSettings writes to the application's own store, which outlives this test. The
  // values are removed at the end, or later calls would still find a contact.
  QSettings().setValue("SupportTelephone", "555-0100");
  QSettings().setValue("SupportWebPage", "https://support.example/");
  EXPECT_TRUE(FWManualUpdateController::instructions(130).endsWith(
      "If you are still having problems please call\n555-0100 or visit https://support.example/\n"));
  QSettings().remove("SupportTelephone");
  QSettings().remove("SupportWebPage");
}

TEST(ConfiguretesselWindowController, OKRuleLengthAndAsciiAtEntry) {
  ZorviDirectUSBDevice tessel("usb-1", "Tessel", "SN123456", Version(1, 2, 3, kAccessory));
  tessel.deviceSSID = "Home";
  tessel.setDevicePassPhrase(ZorviDirectUSBDevice::kFactoryPassPhrase);
  ConfiguretesselWindowController dialog(tessel);
  dialog.show();
  // The OK check below means something only if the device really counts as having the default pass
  // phrase.
  ASSERT_TRUE(tessel.defaultPassword());
  EXPECT_FALSE(dialog.okButton()->isEnabled());  // still on the factory pass phrase

  QLineEdit* pass = dialog.passPhraseField();
  pass->clear();
  // Seven characters are one short of the minimum, and the eighth enables OK without leaving the
  // field.
  QTest::keyClicks(pass, "1234567");
  EXPECT_FALSE(dialog.okButton()->isEnabled());
  QTest::keyClicks(pass, "8");
  EXPECT_TRUE(dialog.okButton()->isEnabled());
  // The pass phrase is still valid here, so the empty name alone must disable OK.
  dialog.nameField()->clear();
  EXPECT_FALSE(dialog.okButton()->isEnabled());

  // The 33rd character and anything outside printable ASCII cannot be typed.
  QLineEdit* name = dialog.nameField();
  QTest::keyClicks(name, QString(32, 'n'));
  QTest::keyClicks(name, "x");
  EXPECT_EQ(name->text(), QString(32, 'n'));
  name->clear();
  QTest::keyClicks(name, "Caf");
  // The events are built by hand with key code 0, so the field has only their text to judge by.
  // One character lies within Latin-1 and one beyond it; the plain X proves that such an event
  // does get through.
  for (const QString& typed : {QStringLiteral("\u00e9"), QStringLiteral("\u2122"), QStringLiteral("X")}) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
    QApplication::sendEvent(name, &press);
  }
  EXPECT_EQ(name->text(), "CafX");

  ScriptedRunner runner;
  EXPECT_EQ(dialog.runModal(), kOKTag);
  // The tag is passed on by hand: with kOKTag the fields are written to the device the dialog was
  // built on, which the checks read back directly.
  dialog.handleOKUpdate(kOKTag);
  EXPECT_EQ(tessel.deviceSSID, "CafX");
  EXPECT_EQ(tessel.devicePassPhrase(), "12345678");

  // Cancel keeps the device as it was.
  ConfiguretesselWindowController again(tessel);
  // The field must differ from the device, or a Cancel that stored it would go unnoticed.
  again.nameField()->setText("Other");
  again.handleOKUpdate(kCancelTag);
  EXPECT_EQ(tessel.deviceSSID, "CafX");
}

}  // namespace
}  // namespace qb::devices

namespace qb::devices {
namespace {

// White text on the dark ground: the brightest and darkest pixels of each dialog.
TEST(DeviceDialogs, DrawWhiteTextOnTheDarkGround) {
  FWUpdateDoneController done;
  done.setDeviceType(kSecondGenerationCamera);
  // A camera failure with a byte count selects the text that names the megabytes.
  done.setSpaceNeeded(2500000);
  done.setUpdateSuccessful(false);
  ScriptedRunner runner;
  // Run before grabbing so that the dialog has its message; the runner returns at once.
  done.runModal();
  FWManualUpdateController manual;
  manual.setPreviousVersion(130);
  // The list type is spelled out because the two pointers have different types and could not be
  // deduced as one.
  for (QWidget* w : std::initializer_list<QWidget*>{&done, &manual}) {
    w->adjustSize();
    const QImage image = w->grab().toImage();
    int bright = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const int g = qGray(image.pixel(x, y));
        // Each comparison adds 0 or 1. Greys from 60 to 200, such as smoothed letter edges, count
        // as neither.
        bright += g > 200;
        dark += g < 60;
      }
    EXPECT_GT(bright, 200) << w->metaObject()->className();
    EXPECT_GT(dark, image.width() * image.height() / 2) << w->metaObject()->className();
  }
}

}  // namespace
}  // namespace qb::devices

namespace qb::devices {
namespace {

TEST(FWUpdateWindowController, OverridesKeptUntilShownAndDefaultsBack) {
  ScriptedRunner runner;
  FWUpdateWindowController dialog;
  QPixmap picture(16, 16);
  // A plain red picture makes the top left pixel enough to tell the override from the dialog's own
  // image.
  picture.fill(Qt::red);
  // Given before the window was first shown: applied when it is.
  EXPECT_EQ(dialog.runModalFor(picture, QStringLiteral("Update your Tessel?")), kOKTag);
  EXPECT_EQ(dialog.messageText(), "Update your Tessel?");
  EXPECT_EQ(dialog.shownImage().toImage().pixelColor(0, 0), QColor(Qt::red));
  // None on a shown window: its own picture and prompt again.
  dialog.runModalFor(std::nullopt, std::nullopt);
  EXPECT_TRUE(dialog.messageText().startsWith("New firmware is available"));
  EXPECT_NE(dialog.shownImage().toImage().pixelColor(0, 0), QColor(Qt::red));
  dialog.runModalFor(std::nullopt, QStringLiteral("Again?"));
  EXPECT_EQ(dialog.messageText(), "Again?");
  // The buttons answer their tags.
  setDeviceDialogRunner([&](QDialog& d) {
    for (auto* b : d.findChildren<QPushButton*>())
      if (b->text() == "Cancel") QTest::mouseClick(b, Qt::LeftButton);
    // The click has set the dialog's result by now, so this returns the pressed button's tag. This
    // runner has taken the place of the ScriptedRunner declared above.
    return d.result();
  });
  EXPECT_EQ(dialog.runModal(), kCancelTag);
  setDeviceDialogRunner({});
}

}  // namespace
}  // namespace qb::devices
