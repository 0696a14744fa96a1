// The UI kit's tests need one Qt application, offscreen unless told otherwise, and settings
// and data folders of their own so that nothing of the user's is read or written.
#include "app/uikit/StudioApplication.h"
#include "libs/common/testing/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qb::test::TempDir home("uikit_tests");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home.path / "config").string()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home.path / "data").string()));
    int status = 0;
    {
        QApplication app(argc, argv);
        qb::setUpStudioSettings(QString::fromStdString((home.path / "config").string()));
        testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
