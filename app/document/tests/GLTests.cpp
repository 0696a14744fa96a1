#include "DocumentFixture.h"

#include "app/document/ZQSController.h"
#include "app/uikit/StudioApplication.h"
#include "ui_ZQSProjectDocument.h"

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QStackedWidget>

using DocumentGLTest = DocumentFixture;

// The set-up window on a real X screen; the picture goes to the build tree for a person to look at.
TEST_F(DocumentGLTest, WindowShowsOnAnXScreen)
{
    qb::applyStudioLook();
    ZQSController document;
    document.setSavedWindowRect(QRect(40, 40, 1400, 860));
    document.windowControllerDidLoadNib();
    EXPECT_TRUE(document.window()->isVisible());
    const QString folder = qEnvironmentVariable("QB_TEST_PICTURES");
    for (int page = 0; page < 3; ++page) {
        document.ui()->_pages->setCurrentIndex(page);
        const QImage picture = document.window()->grab().toImage();
        ASSERT_FALSE(picture.isNull());
        if (!folder.isEmpty() && QDir().mkpath(folder))
            picture.save(folder + QString("/document-window-page%1.png").arg(page));
    }
}
