/*
 * Checks the progress windows, the configuration question and the environment write window by
 * driving their setters and reading the widgets back. Progress goes in as a percentage and is read
 * from a bar that counts to 1000, while a maximum of 0 stands for the busy state. Cancel reaches
 * the caller through a delegate in the progress windows, but as the result of runModal in the
 * modal dialog. One test uses the shared status window, so it has to leave it hidden and
 * non-modal.
 */
#include "app/devices/windows/StatusWindows.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <memory>
#include <gtest/gtest.h>

#include "app/devices/windows/FirmwareDialogs.h"

namespace qb::devices {
namespace {

TEST(StatusWindows, NamesProgressAndCancel) {
  FWStatusWindowController download;
  EXPECT_EQ(download.messageText(),
            "Downloading firmware to your computer.\nDo not disconnect your Zorvi device.");
  download.setDeviceName(QStringLiteral("HD VANT2"));
  EXPECT_EQ(download.messageText(),
            "Downloading firmware to your computer.\nDo not disconnect your HD VANT2.");
  std::vector<int> tags;
  download.setDelegate([&](int tag) { tags.push_back(tag); });
  download.showStatus(true);
  EXPECT_TRUE(download.isVisible());
  download.setProgress(42.5);
  // The bar counts tenths of a percent: 42.5 becomes 425 and 100 becomes 1000.
  EXPECT_EQ(download.progressBar()->value(), 425);
  download.setProgress(1e9);  // out of range values stay on the bar
  EXPECT_EQ(download.progressBar()->value(), 1000);
  QTest::mouseClick(download.cancelButton(), Qt::LeftButton);
  // Comparing the whole vector also proves that one click reports just once.
  EXPECT_EQ(tags, std::vector<int>{kCancelTag});
  download.showStatus(true);  // shown again: the bar starts over
  EXPECT_EQ(download.progressBar()->value(), 0);
  download.showStatus(false);
  EXPECT_FALSE(download.isVisible());

  FWUpdateStatusWindowController write;
  write.setDeviceName(QStringLiteral("Wi-Fi Tessel\u2122"));
  EXPECT_EQ(write.messageText(),
            "Firmware update in progress.\nDo not disconnect your Wi-Fi Tessel\u2122.");
  write.showIndeterminateStatus(true);
  // Qt draws a progress bar whose minimum and maximum are both 0 as busy.
  EXPECT_EQ(write.progressBar()->maximum(), 0);
  write.showIndeterminateStatus(false);
  write.showStatus(true);
  write.setProgress(100);
  // Reaching 1000 also shows that the normal range came back after the busy state.
  EXPECT_EQ(write.progressBar()->value(), 1000);
  write.showStatus(false);
}

TEST(TQConfigWindowController, AnswersThePressedButton) {
  TQConfigWindowController dialog;
  // Both rounds use the same dialog, so the second also shows that the first answer does not
  // stick.
  for (QPushButton* button : {dialog.okConfig(), dialog.cancel()}) {
    setDeviceDialogRunner([button](QDialog& d) {
      QTest::mouseClick(button, Qt::LeftButton);
      return d.result();
    });
    EXPECT_EQ(dialog.runModal(), button == dialog.okConfig() ? kOKTag : kCancelTag);
  }
  setDeviceDialogRunner({});
  EXPECT_FALSE(dialog.dontAskAgain()->isChecked());
}

}  // namespace
}  // namespace qb::devices

namespace qb::devices {
namespace {

TEST(StatusWindows, SheetIsModalToItsWindowOnlyAndOutlivesIt) {
  auto& status = FWUpdateStatusWindowController::sharedInstance();
  // Held by pointer so that the document can be destroyed in the middle of the test.
  auto document = std::make_unique<QWidget>();
  // windowHandle() is null until the native window exists, so the document is shown before the
  // parents are compared.
  document->show();
  // Leaves a value on the bar, so the 0 expected below proves that opening the sheet resets it.
  status.setProgress(50);
  status.showStatusSheet(true, document.get());
  EXPECT_TRUE(status.isVisible());
  EXPECT_EQ(status.progressBar()->value(), 0);
  EXPECT_EQ(status.windowModality(), Qt::WindowModal);
  EXPECT_EQ(status.windowHandle()->transientParent(), document->windowHandle());
  // Closing the document does not take the shared window with it.
  document.reset();
  // These calls come after the document is gone, so the window must work without its former
  // parent.
  status.setProgress(10);
  status.showStatusSheet(false, nullptr);
  EXPECT_FALSE(status.isVisible());
  EXPECT_EQ(status.windowModality(), Qt::NonModal);
}

TEST(TQEnvironmentWriteController, BusyBarWhileWriting) {
  TQEnvironmentWriteController window;
  window.setDoingWrite(true);
  EXPECT_TRUE(window.doingWrite());
  EXPECT_EQ(window.updateProgress()->maximum(), 0);  // busy
  window.setDoingWrite(false);
  EXPECT_FALSE(window.doingWrite());
  EXPECT_GT(window.updateProgress()->maximum(), 0);
}

}  // namespace
}  // namespace qb::devices
