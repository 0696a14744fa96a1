// The shell's tests: one Qt application, offscreen unless told otherwise, with settings and
// data folders of their own.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/uikit/StudioApplication.h"
#include "libs/common/testing/TempDir.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qb::test::TempDir home("shell_tests");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home.path / "config").string()));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home.path / "data").string()));
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home.path / "cache").string()));
  int status = 0;
  {
    QApplication app(argc, argv);
    qb::setUpStudioSettings(QString::fromStdString((home.path / "config").string()));
    qb::applyStudioLook();
    testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  return status;
}
