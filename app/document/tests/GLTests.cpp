#include "DocumentFixture.h"

#include "app/document/ZQSController.h"

#include <QMainWindow>

using DocumentGLTest = DocumentFixture;

TEST_F(DocumentGLTest, WindowShowsOnAnXScreen)
{
    ZQSController document;
    document.window()->show();
    EXPECT_TRUE(document.window()->isVisible());
}
