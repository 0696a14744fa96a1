// The template browser over packages in a temporary data folder, the info window's description
// and GUID, the link label and the how-to window.
#include "app/uikit/HowToFindTemplatesWindowController.h"
#include "app/uikit/HyperlinkTextField.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/TemplateListModel.h"
#include "app/uikit/TemplatePaths.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZVQSDarkCollectionView.h"
#include "app/uikit/ZVTemplateArray.h"
#include "libs/common/testing/TempDir.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

#include <fstream>

// Receives the addresses the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The desktop services call this slot by its name, given as the text "open", so renaming it
    // breaks the link test without a compile error.
    void open(const QUrl& url) { urls << url; }
};

namespace qb {
namespace {

namespace fs = std::filesystem;

// A data folder of the test's own with three installed templates.
class BrowserFixture : public ::testing::Test {
protected:
    // The data home is changed before templatesPath() is asked, because that path is built from
    // it; the packages would otherwise go into the user's own templates folder. The tutorial
    // setting is removed so that a value left by another test does not count.
    void SetUp() override
    {
        old_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_.path.string()));
        QSettings().remove("com.Zorvi.SeenEditTutorial");
        for (const auto& [package, name] : {std::pair{"beta.zvt", "beta"}, std::pair{"Alpha.zvt", "Alpha"},
                                            std::pair{"gamma.ZVT", "GAMMA"}}) {
            const fs::path p = fs::path(templatesPath().toStdString()) / package;
            fs::create_directories(p);
            // The main file's suffix is lower case even in "gamma.ZVT", and the names differ in
            // case so that the tests can see sorting and upper-casing at work.
            std::ofstream(p / (p.stem().string() + ".zvt"))
                << R"({"TemplateDescription": {"TemplateName": ")" << name << R"(", "NumberOfClips": 8}})";
        }
    }
    // The template array is one shared object that outlives the test, so its templates and use
    // counts are emptied here. Left in place, they would show up in the next test, which expects
    // an empty list before its first scan.
    void TearDown() override
    {
        ZVTemplateArray::sharedInstance().clearTemplates();
        // keys() returns a list of its own, so resigning does not disturb the loop. The inner loop
        // is needed because a name used several times has to be resigned as often.
        for (const QString& name : ZVTemplateArray::sharedInstance().usedTemplates().keys())
            while (ZVTemplateArray::sharedInstance().isUsed(name)) ZVTemplateArray::sharedInstance().resignTemplate(name);
        qputenv("XDG_DATA_HOME", old_);
    }
    // Makes the row current through the view, as a click would, so that the browser's own handling
    // of a selection runs. Rows are in sorted order: 0 is Alpha, 1 beta and 2 GAMMA.
    void select(TemplateBrowserWindowController& b, int row)
    {
        b.collectionView()->setCurrentIndex(b.model()->index(row));
    }

    test::TempDir dir_;
    QByteArray old_;
};

TEST_F(BrowserFixture, ListsChoosesAndConfirms)
{
    TemplateBrowserWindowController browser;
    // Making the window does not scan the folder; showWindow() does. The zero also relies on the
    // shared list having been emptied by the test before.
    EXPECT_EQ(browser.model()->rowCount(), 0);
    browser.showWindow();
    ASSERT_EQ(browser.model()->rowCount(), 3);
    EXPECT_EQ(browser.model()->data(browser.model()->index(0), Qt::DisplayRole), "ALPHA");
    EXPECT_EQ(browser.model()->data(browser.model()->index(2), Qt::DisplayRole), "GAMMA");
    EXPECT_FALSE(browser.createButton()->isEnabled());
    EXPECT_EQ(styledText(browser.headerText()).text, "STEP 1. FIRST, CHOOSE A TEMPLATE");
    EXPECT_EQ(styledText(browser.headerText()).runs[0].format.foreground().color(), QColor(Qt::white));

    // The signal's argument tells the two choices apart: a null pointer stands for the blank
    // template, anything else is the template chosen.
    QList<TemplatePtr> loaded;
    QObject::connect(&browser, &TemplateBrowserWindowController::loadTemplateIntoPlaylist,
                     [&](TemplatePtr t) { loaded << t; });

    // The blank template, then a template: the blank tile lets go, Create stays enabled.
    QTest::mouseClick(browser.blankTemplateView(), Qt::LeftButton);
    EXPECT_TRUE(browser.blankSelected());
    EXPECT_TRUE(browser.createButton()->isEnabled());
    EXPECT_EQ(styledText(browser.blankTemplateView()->nameLabel()).runs[0].format.foreground().color(),
              QColor(Qt::black));
    // Loads while the blank tile is still chosen, which gives the first, null entry of `loaded`.
    // The click on Create after the selection of row 1 gives the second, BETA.
    browser.loadClick();
    select(browser, 1);
    EXPECT_FALSE(browser.blankSelected());
    EXPECT_TRUE(browser.createButton()->isEnabled());
    EXPECT_EQ(styledText(browser.blankTemplateView()->nameLabel()).runs[0].format.foreground().color(),
              QColor(Qt::white));
    QTest::mouseClick(browser.createButton(), Qt::LeftButton);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], nullptr);
    EXPECT_EQ(loaded[1]->templateName(), "BETA");

    // A refresh empties the template selection and keeps the blank choice as it was.
    browser.refreshTemplates();
    EXPECT_EQ(browser.collectionView()->selectionModel()->selectedIndexes().size(), 0);
    // The blank tile had already let go when row 1 was selected, so after the refresh nothing is
    // chosen and Create has nothing to load.
    EXPECT_FALSE(browser.createButton()->isEnabled());

    int cancelled = 0;
    QObject::connect(&browser, &TemplateBrowserWindowController::closeTemplateBrowserSheet, [&] { ++cancelled; });
    QTest::mouseClick(browser.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled, 1);

    // A later window, once the edit tutorial was seen in another, names the step all the same.
    QSettings().setValue("com.Zorvi.SeenEditTutorial", true);
    TemplateBrowserWindowController later;
    later.showWindow();
    EXPECT_EQ(styledText(later.headerText()).text, "STEP 1. FIRST, CHOOSE A TEMPLATE");
}

// From the keyboard alone: Tab reaches the blank tile, Space chooses it and Return then presses
// Create; the arrows choose a template in the list; Return on the tile chooses it and creates.
TEST_F(BrowserFixture, ChosenAndCreatedFromTheKeyboard)
{
    TemplateBrowserWindowController browser;
    browser.showWindow();
    QList<TemplatePtr> loaded;
    QObject::connect(&browser, &TemplateBrowserWindowController::loadTemplateIntoPlaylist,
                     [&](TemplatePtr t) { loaded << t; });
    browser.show();
    // Keyboard focus belongs to the active window. Without this wait focusWidget() could still be
    // null and the Tab presses would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    // Presses Tab until the wanted widget has the focus, at most eight times, so a widget outside
    // the tab order gives a failure and not an endless loop. The key goes to whatever has the
    // focus at that moment, or to the window while nothing has.
    const auto tabTo = [&](QWidget* wanted) {
        for (int i = 0; i < 8 && QApplication::focusWidget() != wanted; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &browser, Qt::Key_Tab);
        return QApplication::focusWidget() == wanted;
    };
    ASSERT_TRUE(tabTo(browser.blankTemplateView())) << "Tab never reaches the blank template";
    QTest::keyClick(browser.blankTemplateView(), Qt::Key_Space);
    EXPECT_TRUE(browser.blankSelected());
    ASSERT_TRUE(browser.createButton()->isEnabled());
    ASSERT_TRUE(tabTo(browser.createButton())) << "Tab never reaches Create";
    QTest::keyClick(browser.createButton(), Qt::Key_Return);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0], nullptr);

    ASSERT_TRUE(tabTo(browser.collectionView()));
    QTest::keyClick(browser.collectionView(), Qt::Key_Right);
    ASSERT_EQ(browser.collectionView()->selectionModel()->selectedIndexes().size(), 1) << "the arrows choose no template";
    // Choosing by arrow key has the same effect as choosing by mouse: the blank tile lets go and
    // Create stays enabled.
    EXPECT_FALSE(browser.blankSelected());
    EXPECT_TRUE(browser.createButton()->isEnabled());

    ASSERT_TRUE(tabTo(browser.blankTemplateView()));
    // No press of Create comes between: Return on the tile both chooses the blank template and
    // loads it, hence the second null entry.
    QTest::keyClick(browser.blankTemplateView(), Qt::Key_Return);
    ASSERT_EQ(loaded.size(), 2) << "Return on the blank template does not create";
    EXPECT_EQ(loaded[1], nullptr);
}

TEST_F(BrowserFixture, UsedTemplatesCannotBeDeletedAndDeletionReachesEveryBrowser)
{
    TemplateBrowserWindowController first, second;
    first.refreshTemplates();
    QList<QUrl> removedFirst, removedSecond;
    QObject::connect(&first, &TemplateBrowserWindowController::removeTemplate, [&](const QUrl& u) { removedFirst << u; });
    QObject::connect(&second, &TemplateBrowserWindowController::removeTemplate,
                     [&](const QUrl& u) { removedSecond << u; });

    // Use is counted under the name as the description spells it, "beta", and not under the
    // upper-case name shown in the list.
    first.useTemplate("beta");
    select(first, 1);
    EXPECT_FALSE(first.model()->templateAt(1)->canDelete());
    first.deleteTemplateAt(1);  // in use: nothing happens
    EXPECT_TRUE(removedFirst.isEmpty());
    first.resignTemplate("beta");
    // Row 1 is still the current one, and setting the same index again changes no selection. Going
    // to row 0 and back makes a real change before canDelete() is read again.
    select(first, 0);
    select(first, 1);
    // Taken before the deletion, because its address is needed afterwards to compare with what the
    // two signals carried.
    const TemplatePtr beta = first.model()->templateAt(1);
    ASSERT_TRUE(beta->canDelete());
    const QString path = beta->templateURL().toLocalFile();
    ASSERT_TRUE(QDir(path).exists());
    first.deleteTemplateAt(1);
    EXPECT_FALSE(QDir(path).exists());
    EXPECT_EQ(removedFirst, QList<QUrl>{beta->templateURL()});
    // The second browser deleted nothing itself. It hears of the deletion through the shared
    // template array and passes it on with its own signal.
    EXPECT_EQ(removedSecond, QList<QUrl>{beta->templateURL()});
    first.refreshTemplates();
    EXPECT_EQ(first.model()->rowCount(), 2);
    EXPECT_EQ(second.model()->rowCount(), 2);  // the one shared list
}

TEST_F(BrowserFixture, DeletingALinkedPackageRemovesTheLinkOnly)
{
    // A package kept elsewhere and linked into the templates folder.
    const fs::path outside = dir_.path / "elsewhere" / "linked.zvt";
    fs::create_directories(outside);
    std::ofstream(outside / "linked.zvt") << R"({"TemplateDescription": {"TemplateName": "linked"}})";
    std::ofstream(outside / "keep.jpg") << "user data";
    const fs::path link = fs::path(templatesPath().toStdString()) / "linked.zvt";
    // The link stands among the installed packages and leads to a folder outside them. A deletion
    // that followed it would take the user's files in that folder.
    fs::create_directory_symlink(outside, link);

    TemplateBrowserWindowController browser;
    browser.refreshTemplates();
    // The row is looked up by its shown name, so the test does not depend on where the link sorts.
    // If it is not found, the assertion stops the test before -1 is passed on as a row.
    int row = -1;
    for (int r = 0; r < browser.model()->rowCount(); ++r)
        if (browser.model()->templateAt(r)->templateName() == "LINKED") row = r;
    ASSERT_GE(row, 0);
    browser.deleteTemplateAt(row);
    // is_symlink looks at the link itself and not at what it leads to, so it answers for the link
    // alone; the two checks below answer for the target.
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(outside / "keep.jpg"));
    EXPECT_TRUE(fs::exists(outside / "linked.zvt"));
}

TEST(DarkCollectionView, PinchSizes)
{
    // The arguments are the view's width 400, the item's width 200 and the gesture. The expected
    // widths move by the gesture times the span from 86 to 400: 0.1 x 314 = 31.4, so 200 becomes
    // 231.4, and they stop at either end. The heights are 9/16 of the width plus 34: 231.4 gives
    // 130.1625 + 34 = 164.1625.
    const struct {
        double g;
        QSizeF size;
    } cases[] = {{0.1, QSizeF(231.4, 164.1625)},
                 {-100, QSizeF(86, 82.375)},
                 {100, QSizeF(400, 259)},
                 {std::nan(""), QSizeF(200, 146.5)}};  // a gesture without a value keeps the size
    for (const auto& c : cases) {
        const QSizeF s = ZVQSDarkCollectionView::pinchedItemSize(400, 200, c.g);
        EXPECT_NEAR(s.width(), c.size.width(), 1e-9);
        EXPECT_NEAR(s.height(), c.size.height(), 1e-9);
    }
    ZVQSDarkCollectionView view;
    view.setGridSize(QSize(200, 146));
    // The same gesture is sent twice, so the only difference between no change and a new size is
    // setAllowScaling().
    view.magnify(0.5);  // scaling not allowed: nothing changes
    EXPECT_EQ(view.gridSize(), QSize(200, 146));
    view.setAllowScaling(true);
    view.magnify(0.5);
    EXPECT_NE(view.gridSize(), QSize(200, 146));
}

TEST(TemplateInfoWindow, DescriptionAndGuid)
{
    TemplateInfoWindowController fresh;
    Dictionary d = fresh.templateMetadata();
    EXPECT_EQ(*d.at("TemplateName").text(), "unnamed");
    EXPECT_EQ(d.at("TemplateGUID").text()->size(), 36u);
    EXPECT_FALSE(fresh.nameIsSet());

    TemplateInfoWindowController info;
    info.setTemplateMetadata(Dictionary{{"TemplateName", "Surf"},
                                        {"ArtistName", "Kai"},
                                        {"NumberOfClips", "12"},
                                        {"TemplateGUID", "0123abcd-89ab-cdef-0123-456789abcdef"},
                                        {"Custom", "kept"}});
    EXPECT_TRUE(info.nameIsSet());
    EXPECT_EQ(info.artistField()->text(), "Kai");
    info.artistField()->clear();   // an empty field keeps the earlier value
    // Zero is not taken as a clip count, so the earlier 12 stays, just as the cleared artist field
    // leaves "Kai" in place.
    info.clipsField()->setText("0");
    info.songField()->setText("Wave");
    d = info.templateMetadata();
    EXPECT_EQ(*d.at("ArtistName").text(), "Kai");
    EXPECT_EQ(*d.at("NumberOfClips").text(), "12");
    EXPECT_EQ(*d.at("SongTitle").text(), "Wave");
    // A key the window has no field for passes through untouched, so editing a template does not
    // lose data that the window does not know. The GUID keeps its value and comes back in upper
    // case.
    EXPECT_EQ(*d.at("Custom").text(), "kept");
    EXPECT_EQ(*d.at("TemplateGUID").text(), "0123ABCD-89AB-CDEF-0123-456789ABCDEF");

    int asked = 0;
    // The window does not make the picture itself. It sends out a request with itself as the
    // argument, and the receiver hands the picture back through it. The lambda runs during the
    // click, so the result can be checked right after.
    QObject::connect(&info, &TemplateInfoWindowController::templateThumbnailImageSet,
                     [&](TemplateInfoWindowController* c) {
                         ++asked;
                         QImage image(16, 9, QImage::Format_RGB32);
                         image.fill(Qt::red);
                         c->setTemplateThumbnail(image);
                     });
    QTest::mouseClick(info.setThumbnailButton(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(info.templateThumbnail().size(), QSize(16, 9));
}

// OK keeps what was typed and only with a name; Cancel takes back what was typed since the
// window was shown, not what was given before.
TEST(TemplateInfoWindow, OkNeedsANameAndCancelTakesBackTheEdits)
{
    TemplateInfoWindowController info;
    info.setTemplateMetadata(Dictionary{{"ArtistName", "Kai"}});
    info.show();
    // Only the artist was given, and without a name there is nothing OK could accept.
    EXPECT_FALSE(info.okButton()->isEnabled());
    info.nameField()->setText("   ");
    EXPECT_FALSE(info.okButton()->isEnabled()) << "blanks are no name";
    info.nameField()->setText("Surf");
    EXPECT_TRUE(info.okButton()->isEnabled());
    QTest::mouseClick(info.okButton(), Qt::LeftButton);
    EXPECT_EQ(info.result(), QDialog::Accepted);
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(*info.templateMetadata().at("TemplateName").text(), "Surf");

    // Showing the window again sets a new point to go back to. "Surf" was accepted in the first
    // round, so Cancel now returns to "Surf" and not to the empty name from before it.
    info.show();
    info.nameField()->setText("Snow");
    info.artistField()->setText("Lea");
    QTest::mouseClick(info.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(info.result(), QDialog::Rejected);
    EXPECT_FALSE(info.isVisible());
    EXPECT_EQ(info.nameField()->text(), "Surf");
    EXPECT_EQ(info.artistField()->text(), "Kai");
    // Cancel has to reach the description as well as the fields, since callers read the result
    // from templateMetadata().
    const Dictionary d = info.templateMetadata();
    EXPECT_EQ(*d.at("TemplateName").text(), "Surf");
    EXPECT_EQ(*d.at("ArtistName").text(), "Kai");
}

TEST(HyperlinkTextField, LinksOpenInTheBrowser)
{
    HyperlinkTextField empty;
    EXPECT_TRUE(empty.hyperlinkInfos().isEmpty());
    QTest::mouseClick(&empty, Qt::LeftButton);  // nothing to open, no error

    HyperlinkTextField field;
    StyledText text;
    QTextCharFormat f;
    f.setForeground(Qt::blue);
    appendLink(text, "Download more here.", f, QUrl("https://templates.example/"));
    setStyledText(&field, text);
    ASSERT_EQ(field.hyperlinkInfos().size(), 1);
    EXPECT_EQ(field.hyperlinkInfos()[0].url, QUrl("https://templates.example/"));
    // The length counts the characters of the link text, full stop included: 8 + 1 + 4 + 1 + 5 =
    // 19.
    EXPECT_EQ(field.hyperlinkInfos()[0].length, 19);

    UrlCatcher catcher;
    // While the handler is set, https addresses go to the catcher and no browser is started. It is
    // taken off before the check below and before the catcher goes out of scope, so no later call
    // can reach an object that is gone.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    field.resize(300, 30);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    // Ten pixels from the left edge at half height lies on the link's text; a click beside the
    // text would open nothing.
    const QPoint onText(10, field.height() / 2);
    QTest::mousePress(&field, Qt::LeftButton, {}, onText);
    QTest::mouseRelease(&field, Qt::LeftButton, {}, onText);
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl("https://templates.example/")});
}

struct Closing : HowToFindTemplatesDelegate {
    QList<int> tags;
    // Only notes the tag and does not hide or close the window, so the checks below see what the
    // window does by itself.
    void buttonPressed(int tag) override { tags << tag; }
};

TEST(HowToFindTemplates, ModalResultAndCloseBox)
{
    auto& w = HowToFindTemplatesWindowController::sharedInstance();
    // runModal() does not return until the window is answered, so the click is queued beforehand
    // and runs once the modal loop handles events. Queued after the call, it would come too late
    // and the test would hang.
    QTimer::singleShot(0, w.doNotShowButton(), [&] { w.doNotShowButton()->click(); });
    EXPECT_EQ(w.runModal(), HowToFindTemplatesWindowController::kDoNotShowTag);

    Closing delegate;
    w.setDelegate(&delegate);
    w.show();
    // With a delegate set, the close box counts as an answer: close() returns false, the delegate
    // gets kClosedTag once, and the window is hidden all the same.
    EXPECT_FALSE(w.close());  // refused: the delegate is told 3 and the window put away
    EXPECT_EQ(delegate.tags, QList<int>{HowToFindTemplatesWindowController::kClosedTag});
    EXPECT_FALSE(w.isVisible());
    // The window is shared and outlives this test, so the local delegate is taken off before it
    // goes out of scope. Without one, close() goes through and returns true.
    w.setDelegate(nullptr);
    w.show();
    EXPECT_TRUE(w.close());
}

}  // namespace
}  // namespace qb

#include "TemplateWindowTests.moc"
