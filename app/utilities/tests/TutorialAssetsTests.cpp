/*
 * Checks the two ways the engine comes by a tutorial window: binding the controls of a dialog that
 * already exists, and building a dialog from a dictionary of entries. Both leave a window behind
 * that later calls search by tag, so the tests compare widget geometry and tags with what the
 * engine reports. Entries are keyed by the tag as decimal text. Refused input is mixed with good
 * input to show what gets skipped and which state survives a refusal.
 */
#include "TutorialStage.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <limits>

using namespace qb;
using qb::test::TutorialStage;

// The steps share one engine and build on each other: the click checks need the first binding, and
// the null window check needs the empty dialog bound just before it.
TEST(TutorialAssets, BindsAWindowsControls)
{
    QWidget host;
    // Declared after its parent, so it is destroyed first and leaves the host's child list; the
    // host then does not try to delete a stack object.
    QDialog window(&host);
    auto* button = new QPushButton("go", &window);
    button->setGeometry(10, 20, 80, 24);
    ZV_Plist_State_Parser::setTag(button, 3);
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 60, 120, 22);
    ZV_Plist_State_Parser::setTag(field, 7);
    // A plain QWidget is not a bindable kind, so tag 9 must be missing from the result, as must
    // tag 11 inside it; hence the count of 3 below.
    auto* custom = new QWidget(&window);
    ZV_Plist_State_Parser::setTag(custom, 9);
    auto* negative = new QLabel(&window);
    // The key is the tag read as an unsigned 32-bit number, so -1 comes back as 4294967295.
    ZV_Plist_State_Parser::setTag(negative, -1);
    auto* nested = new QPushButton(custom);  // not a direct child
    ZV_Plist_State_Parser::setTag(nested, 11);

    ZV_Plist_State_Parser engine(&host);
    ASSERT_TRUE(engine.getGuiAssetsFromWindow(&window));
    EXPECT_EQ(engine.tutorialWindow(), &window);
    // Each value holds a class name array and then x, y, width and height. The label was given no
    // geometry, so its frame is just the toolkit's default, and below its key alone is checked.
    const Dictionary expected = {
        {"3", Array{Array{"QPushButton"}, Array{10.0, 20.0, 80.0, 24.0}}},
        {"7", Array{Array{"QLineEdit"}, Array{10.0, 60.0, 120.0, 22.0}}},
        {"4294967295", Array{Array{"QLabel"}, Array{0.0, 0.0, 100.0, 30.0}}},
    };
    EXPECT_EQ(engine.guiAssets().size(), 3u);
    EXPECT_EQ(engine.guiAssets().at("3"), expected.at("3"));
    EXPECT_EQ(engine.guiAssets().at("7"), expected.at("7"));
    EXPECT_EQ(engine.guiAssets().count("4294967295"), 1u);

    // The button now runs the script's array of its tag.
    qb::test::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the engine reads it.
    std::ofstream(dir.path / "s.plist") << qb::test::plistText(
        "<key>3</key><array><array><string>SET_TITLE_FOR_OBJECT_ID</string><string>done</string><integer>3</integer></array></array>");
    // With no start key nothing runs on loading, so the new title can come from the click alone.
    ASSERT_TRUE(engine.loadPlist(QString::fromStdString((dir.path / "s.plist").string()), std::nullopt, nullptr));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), "done");

    // Bound twice, a button still runs its array once.
    ASSERT_TRUE(engine.getGuiAssetsFromWindow(&window));
    // Tag 3 becomes 4 and tag 4 becomes 3. If the second binding had connected the click again,
    // one press would go 3, 4, 3 and the check for 4 would fail.
    std::ofstream(dir.path / "t.plist") << qb::test::plistText(
        "<key>3</key><array><array><string>SET_TAG_FOR_OBJECT_ID</string><integer>4</integer></array></array>"
        "<key>4</key><array><array><string>SET_TAG_FOR_OBJECT_ID</string><integer>3</integer></array></array>");
    ASSERT_TRUE(engine.loadPlist(QString::fromStdString((dir.path / "t.plist").string()), std::nullopt, nullptr));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(ZV_Plist_State_Parser::tagOf(button), 4);

    QDialog empty;
    // With no bindable child the answer is false, yet the window is still replaced and the old
    // assets are cleared. A null window, in contrast, leaves the previous one in place.
    new QWidget(&empty);
    EXPECT_FALSE(engine.getGuiAssetsFromWindow(&empty));
    EXPECT_EQ(engine.tutorialWindow(), &empty);
    EXPECT_TRUE(engine.guiAssets().empty());
    EXPECT_FALSE(engine.getGuiAssetsFromWindow(nullptr));
    EXPECT_EQ(engine.tutorialWindow(), &empty);

    // Being a push button is what counts here, not being a direct child of the window.
    EXPECT_TRUE(engine.forceButtonPushedToBeActionForGuiAttribute(nested));
    EXPECT_FALSE(engine.forceButtonPushedToBeActionForGuiAttribute(field));
    EXPECT_FALSE(engine.forceButtonPushedToBeActionForGuiAttribute(nullptr));
}

TEST(TutorialAssets, LoadGuiAssets)
{
    // NaN makes ordered comparisons false, so it needs its own case beside the oversized 1e12.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Dictionary entries;
        bool answer;
        QRect window;  // empty: no window
        std::vector<std::int64_t> buttonTags;
        int controls;
    };
    // Entry 9 beats 10 for the window frame, although "10" sorts before "9" as text. Without a
    // window entry the frame is 100, 100, 640, 480. Of the twelve malformed-case entries one
    // survives: 4294967295 is the largest 32-bit tag, and 4294967296 is one too many. An unusable
    // entry still opens a window while answering false; an empty dictionary opens none.
    const Case cases[] = {
        {"one button", {{"12", Array{"NSButton", 10, 10, 80, 24}}}, true, QRect(100, 100, 640, 480), {12}, 1},
        {"window entries, the first in numeric order wins",
         {{"9", Array{"NSWindow", 50, 60, 300, 200}}, {"10", Array{"NSWindow", 0, 0, 900, 900}}, {"2", Array{"NSButton", 1, 2, 3, 4}}},
         true, QRect(50, 60, 300, 200), {2}, 1},
        {"image view and text field keep the default tag",
         {{"5", Array{"NSImageView", 0, 0, 50, 50}}, {"6", Array{"NSTextField", 0, 60, 50, 20}}}, true, QRect(100, 100, 640, 480), {}, 2},
        {"malformed entries are skipped",
         {{"1", Array{"NSButton", 1, 2, 3}},
          {"2", Array{"NSButton", "a", 2, 3, 4}},
          {"3", Array{"NSButton", nan, 2, 3, 4}},
          {"4", Array{"NSButton", 0, 0, 1e12, 4}},
          {"5", Array{"NSButton", 0, 0, -3, 4}},
          {"6", Value("NSButton")},
          {"abc", Array{"NSButton", 0, 0, 3, 4}},
          {"-1", Array{"NSButton", 0, 0, 3, 4}},
          {"4294967296", Array{"NSButton", 0, 0, 3, 4}},
          {"7", Array{42, 0, 0, 3, 4}},
          {"8", Array{"NSSlider", 0, 0, 3, 4}},
          {"4294967295", Array{"NSButton", 0, 0, 3, 4}}},
         true, QRect(100, 100, 640, 480), {4294967295LL}, 1},
        {"nothing usable", {{"1", Array{"NSSlider", 0, 0, 3, 4}}}, false, QRect(100, 100, 640, 480), {}, 0},
        {"empty", {}, false, QRect(), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        ZV_Plist_State_Parser engine(&host);
        EXPECT_EQ(engine.loadGuiAssets(c.entries), c.answer);
        QDialog* window = engine.tutorialWindow();
        if (c.window.isEmpty()) {
            EXPECT_EQ(window, nullptr);
            continue;
        }
        // A fatal check, because the lines below dereference the window.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->geometry(), c.window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::black));
        EXPECT_EQ(engine.addedObjectToTutorial().size(), c.controls);
        std::vector<std::int64_t> tags;
        // Image views and text fields are not push buttons, so that case expects no tags here but
        // two added controls.
        for (QPushButton* b : window->findChildren<QPushButton*>()) tags.push_back(ZV_Plist_State_Parser::tagOf(b));
        EXPECT_EQ(tags, c.buttonTags);
    }
}

TEST(TutorialAssets, EntriesMadeThenBuilt)
{
    QWidget host;
    ZV_Plist_State_Parser engine(&host);
    Dictionary entries;
    // An unknown class, a null dictionary and a NaN width are each refused before anything is
    // stored.
    EXPECT_FALSE(engine.createNextGuiAssetEntry(&entries, "NSSlider", QRectF(0, 0, 10, 10), 1));
    EXPECT_FALSE(engine.createNextGuiAssetEntry(nullptr, "NSButton", QRectF(0, 0, 10, 10), 1));
    EXPECT_FALSE(engine.createNextGuiAssetEntry(&entries, "NSButton", QRectF(0, 0, qQNaN(), 10), 1));
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(engine.createNextGuiAssetEntry(&entries, "NSWindow", QRectF(20, 30, 320, 240), 0));
    EXPECT_TRUE(engine.createNextGuiAssetEntry(&entries, "NSButton", QRectF(10, 10, 80, 24), 12));
    EXPECT_TRUE(engine.createNextGuiAssetEntry(&entries, "NSTextField", QRectF(10, 40, 80, 24), 13));
    // The tag has become the key, so the array holds just the class name and the frame.
    EXPECT_EQ(entries.at("12"), Value(Array{"NSButton", 10.0, 10.0, 80.0, 24.0}));

    ASSERT_TRUE(engine.loadGuiAssets(entries));
    EXPECT_EQ(engine.tutorialWindow()->geometry(), QRect(20, 30, 320, 240));
    QWidget* button = engine.findObjectWithTag(12);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(10, 10, 80, 24));

    // The end forgets the engine's own controls; the window keeps showing them.
    engine.terminateParser();
    EXPECT_TRUE(engine.addedObjectToTutorial().isEmpty());
    // The lookup by tag therefore cannot depend on the list that was just emptied.
    EXPECT_EQ(engine.findObjectWithTag(12), button);
}
