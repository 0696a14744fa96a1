#include "DocumentFixture.h"

#include "app/document/ZQSController.h"
#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>
#include <QStackedWidget>

using ControllerTest = DocumentFixture;

TEST_F(ControllerTest, WindowIsBuiltFromTheFormWithThreePages)
{
    ZQSController document;
    ASSERT_NE(document.window(), nullptr);
    EXPECT_EQ(document.window()->objectName(), "_mainWindow");
    EXPECT_EQ(document.ui()->_pages->count(), 3);
    EXPECT_NE(document.window()->findChild<QWidget*>("_conversionTable"), nullptr);
}
