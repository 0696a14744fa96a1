// The Help items: the support page and the installed manual opened (alerts when neither is
// there), and the two tutorials forgotten and started again.
#include "app/document/tests/support/OpenedDocumentFixture.h"

#include "app/document/ZQSController.h"
#include "app/document/help/HelpMenu.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "ui_ZQSProjectDocument.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QtTest/QTest>

#include <memory>

using Help = qb::document::HelpMenu::Help;

namespace {

// An object that records the addresses the desktop would have opened.
class Opener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// The window as the bins' tests open it.
class BinEntriesTest : public OpenedDocumentFixture {};

}  // namespace

TEST_F(BinEntriesTest, HelpOpensTheSupportPageAndTheInstalledManual)
{
    Opener opener;
    for (const char* scheme : {"https", "http", "file"}) QDesktopServices::setUrlHandler(scheme, &opener, "open");

    document->projectWindow().help().showHelp(Help::SupportPage);
    ASSERT_EQ(alerts.size(), 1u) << "no web site set";
    for (const char* host : {"file:///etc", "ftp://www.example.test", "https://"}) {
        QSettings().setValue(qb::document::HelpMenu::kWebHostKey, host);
        document->projectWindow().help().showHelp(Help::SupportPage);
    }
    EXPECT_EQ(alerts.size(), 4u);
    QSettings().setValue(qb::document::HelpMenu::kWebHostKey, "https://www.example.test");
    document->projectWindow().help().showHelp(Help::SupportPage);

    document->projectWindow().help().showHelp(Help::Manual);
    EXPECT_EQ(alerts.size(), 5u) << "no manual installed";
    const QString manual = dataHome() + "/Applications/Zorvi/Documentation/Studio Manual.pdf";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manual).path()));
    QFile(manual).open(QIODevice::WriteOnly);
    document->projectWindow().help().showHelp(Help::Manual);

    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl("https://www.example.test/studiosupport"), QUrl::fromLocalFile(manual)}));
    EXPECT_EQ(alerts.size(), 5u);
    for (const char* scheme : {"https", "http", "file"}) QDesktopServices::unsetUrlHandler(scheme);
}

// A greyed Help item says why in its tool tip and status tip; once its help is there it is
// offered and says nothing of the kind.
TEST_F(BinEntriesTest, GreyedHelpItemsSayWhy)
{
    QAction manual(QStringLiteral("&User Manual")), page(QStringLiteral("&Support Page"));
    manual.setObjectName(QStringLiteral("showHelp"));
    page.setObjectName(QStringLiteral("showSupportPage"));
    EXPECT_FALSE(document->validateMenuItem(&manual));
    EXPECT_FALSE(document->validateMenuItem(&page));
    EXPECT_EQ(page.toolTip(), "No help web site is set for this copy of the program, so there is no support page to "
                              "open.");
    EXPECT_EQ(page.statusTip(), page.toolTip());
    EXPECT_EQ(manual.toolTip(), "The user manual is not installed on this computer.");
    EXPECT_EQ(manual.statusTip(), manual.toolTip());

    QSettings().setValue(qb::document::HelpMenu::kWebHostKey, "https://www.example.test");
    EXPECT_TRUE(document->validateMenuItem(&page));
    EXPECT_EQ(page.toolTip(), "Support Page");
    EXPECT_EQ(page.statusTip(), "");
}

TEST_F(BinEntriesTest, TheTutorialsAreForgottenAndStartedAgain)
{
    QMainWindow* window = document->window();
    window->show();
    document->projectWindow().help().showImportTutorial();
    auto* sheet = window->findChild<QDialog*>("_tutorialSheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(QSettings().value(ZQSController::kSeenImportTutorialKey).toBool());
    QTest::mouseClick(document->ui()->_tutorialNext, Qt::LeftButton);
    QTest::mouseClick(document->ui()->_tutorialNext, Qt::LeftButton);
    pump();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(QSettings().value(ZQSController::kSeenImportTutorialKey).toBool());

    // Asked for again at once, before the skipped tutorial's end was handled: it shows again, and
    // leaves the window the size it had.
    const QSize size = window->size();
    document->projectWindow().help().showImportTutorial();
    QTest::mouseClick(document->ui()->_tutorialSkip, Qt::LeftButton);
    document->projectWindow().help().showImportTutorial();
    EXPECT_TRUE(sheet->isVisible()) << "Help > Import Tutorial right after Skip showed nothing";
    QTest::mouseClick(document->ui()->_tutorialSkip, Qt::LeftButton);
    pump();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(window->size(), size);

    QSettings().setValue(ZQSController::kSeenEditTutorialKey, true);
    document->projectWindow().help().showEditTutorial();
    EXPECT_FALSE(QSettings().value(ZQSController::kSeenEditTutorialKey).toBool());
    auto* browser = window->findChild<qb::TemplateBrowserWindowController*>();
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->isVisible()) << "the edit tutorial follows the template the browser loads";
    browser->reject();
}

#include "HelpMenuTests.moc"
