/*
 * Runs property list scripts through the engine and checks the widgets they act on. Small helpers
 * compose the XML, the stage writes it to a temporary folder and loads it, and the answer of the
 * load is compared along with titles, visibility and flashing state. The start key decides whether
 * loading also runs an array. Later tests go on with a loaded engine, by timer ticks, clicks and
 * closing the sheet. The end of a sheet is told after the fact, so a test must call settle()
 * before it reads the recorded codes.
 */
#include "TutorialStage.h"

#include "app/utilities/MainBundle.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <functional>

using namespace qb;
using qb::test::plistText;
using qb::test::TutorialStage;

namespace {

std::string k(const std::string& key)
{
    return "<key>" + key + "</key>";
}
// The text is not escaped, so callers pass angle brackets as entities, as the HTML cases do.
std::string s(const std::string& text)
{
    return "<string>" + text + "</string>";
}
std::string i(long long n)
{
    return "<integer>" + std::to_string(n) + "</integer>";
}
// The fold starts from an empty string, so a call without parts still gives a valid empty array.
// Converting each part lets raw literals, such as a boolean element, stand beside the helpers'
// strings.
template <typename... Parts>
std::string arr(const Parts&... parts)
{
    return "<array>" + (std::string() + ... + std::string(parts)) + "</array>";
}

struct ScriptCase {
    const char* what;
    // The dictionary's content without the surrounding document, which plistText() adds in the
    // loop.
    std::string body;
    // No value loads the script without running anything; kStart picks the smallest key; other
    // text names the array to run.
    std::optional<QString> key;
    bool answer;
    // May be null when the answer alone matters.
    std::function<void(TutorialStage&)> check;
    bool binary = false;
};

const QString kStart = QString();  // an empty key: the smallest id

}  // namespace

// Untouched buttons are titled after their tags, b3, b4, b5 and b10, so an unchanged title proves
// that a command did not run. Tag 7 is the label that stands for an image view, and tag 8 is the
// text field. A command is either a bare string, the simple form, or an array of its name and
// parameters, the compound form; some commands accept just one of the two.
TEST(TutorialScript, CommandTable)
{
    // As text "10" and "20" sort before "3", so starting with 3 shows that keys are compared as
    // numbers.
    const std::string threeKeys = k("3") + arr(arr(s("SET_TITLE_FOR_OBJECT_ID"), s("three"), i(3))) + k("10") +
                                  arr(arr(s("SET_TITLE_FOR_OBJECT_ID"), s("ten"), i(10))) + k("20") + arr(s("IDLE_LOOP"));
    // Commands are joined with plus into one argument. The key 3 is also the object id, so a
    // command that names no tag acts on button 3.
    const auto under3 = [](const std::string& commands) { return k("3") + arr(commands); };
    // Gives back a function, so the title is read from the stage when the check runs, not when the
    // table is built.
    const auto title = [](int tag) { return [tag](TutorialStage& t) { return t.button(tag)->text(); }; };
    const std::string html = "SET_ATTRIBUTED_STRING_AS_HTML_WITH_FONT_NAME_WITH_SIZE_FOR_OBJECT_ID";

    // A false answer does not mean that nothing happened: the simple hide command hides button 3
    // and still answers false, and empty arrays still open the sheet. Calls between arrays are
    // refused while the target is still running, so 3 to 10 to 3 fails, but calling 10 twice in a
    // row is fine. A key such as 03 or +3 is not taken as a start key; 03 does run when named, and
    // then acts on tag 3.
    const ScriptCase cases[] = {
        {"smallest key first", threeKeys, kStart, true,
         [&](TutorialStage& t) {
             EXPECT_EQ(title(3)(t), "three");
             // Just the chosen array runs; the one under 10 stays idle.
             EXPECT_EQ(title(10)(t), "b10");
             EXPECT_TRUE(t.sheet->isVisible());
             EXPECT_EQ(t.sheet->windowModality(), Qt::WindowModal);
         }},
        {"binary form", threeKeys, kStart, true, [&](TutorialStage& t) { EXPECT_EQ(title(3)(t), "three"); }, true},
        {"named key", threeKeys, QString("10"), true, [&](TutorialStage& t) { EXPECT_EQ(title(10)(t), "ten"); }},
        {"key not in the script", threeKeys, QString("99"), false, [&](TutorialStage& t) { EXPECT_EQ(title(3)(t), "b3"); }},
        {"no key runs nothing", threeKeys, std::nullopt, true,
         [&](TutorialStage& t) {
             // Loading opens the sheet even when no array is run.
             EXPECT_EQ(title(3)(t), "b3");
             EXPECT_TRUE(t.sheet->isVisible());
         }},
        {"empty arrays", k("3") + arr() + k("4") + arr(), kStart, false, [](TutorialStage& t) { EXPECT_TRUE(t.sheet->isVisible()); }},
        {"ALLOW_FLASHING needs the compound form", under3(s("ALLOW_FLASHING")), kStart, false,
         [](TutorialStage& t) { EXPECT_FALSE(t.engine->flashing()); }},
        {"TERMINATE_PARSER needs the simple form", under3(arr(s("TERMINATE_PARSER"))), kStart, false,
         [](TutorialStage& t) { EXPECT_FALSE(t.engine->plistDictionary().empty()); }},
        {"IDLE_LOOP", under3(s("IDLE_LOOP")), kStart, true, nullptr},
        {"hide by parameter", under3(arr(s("HIDE_ObjECT_WITH_ID"), i(4))), kStart, true,
         [](TutorialStage& t) {
             // The single parameter 4 replaces the object id, so button 3 stays visible.
             EXPECT_TRUE(t.button(4)->isHidden());
             EXPECT_FALSE(t.button(3)->isHidden());
         }},
        {"hide, no such control", under3(arr(s("HIDE_ObjECT_WITH_ID"), i(99))), kStart, false, nullptr},
        {"hide, simple form acts but answers NO", under3(s("HIDE_ObjECT_WITH_ID")), kStart, false,
         [](TutorialStage& t) { EXPECT_TRUE(t.button(3)->isHidden()); }},
        {"hide, two parameters mean the object id", under3(arr(s("HIDE_ObjECT_WITH_ID"), i(4), i(5))), kStart, true,
         [](TutorialStage& t) {
             // The parameter is read as a tag when it is the only one. With two, the command falls
             // back to the object id, 3, and unlike the simple form it answers true.
             EXPECT_TRUE(t.button(3)->isHidden());
             EXPECT_FALSE(t.button(4)->isHidden());
         }},
        {"hide then show", under3(arr(s("HIDE_ObjECT_WITH_ID"), i(4)) + arr(s("SHOW_OBJECT_WITH_ID"), i(4))), kStart, true,
         [](TutorialStage& t) { EXPECT_FALSE(t.button(4)->isHidden()); }},
        {"disable", under3(arr(s("DISABLE_OBJECT_WITH_ID"), i(4))), kStart, true,
         [](TutorialStage& t) { EXPECT_FALSE(t.button(4)->isEnabled()); }},
        {"disable then enable", under3(arr(s("DISABLE_OBJECT_WITH_ID"), i(4)) + arr(s("ENABLE_OBJECT_WITH_ID"), i(4))), kStart,
         true, [](TutorialStage& t) { EXPECT_TRUE(t.button(4)->isEnabled()); }},
        {"disable, no such control is a failure", under3(arr(s("DISABLE_OBJECT_WITH_ID"), i(99))), kStart, false, nullptr},
        {"tool tip on the object", under3(arr(s("SET_TOOL_TIP_FOR_ID"), s("tip"))), kStart, true,
         [](TutorialStage& t) { EXPECT_EQ(t.button(3)->toolTip(), "tip"); }},
        {"tool tip by tag", under3(arr(s("SET_TOOL_TIP_FOR_ID"), s("tip"), i(7))), kStart, true,
         [](TutorialStage& t) { EXPECT_EQ(t.label->toolTip(), "tip"); }},
        {"tool tip without text", under3(arr(s("SET_TOOL_TIP_FOR_ID"))), kStart, false, nullptr},
        {"foreground purple", under3(arr(s("SET_FOREGROUND_COLOR_FOR_OBJECT_ID"), s("purple"), i(4))), kStart, false, nullptr},
        {"foreground gray", under3(arr(s("SET_FOREGROUND_COLOR_FOR_OBJECT_ID"), s("gray"), i(4))), kStart, true,
         [](TutorialStage& t) { EXPECT_EQ(t.button(4)->palette().color(QPalette::ButtonText), QColor(128, 128, 128)); }},
        {"foreground of an image view", under3(arr(s("SET_FOREGROUND_COLOR_FOR_OBJECT_ID"), s("red"), i(7))), kStart, false, nullptr},
        {"background of a button", under3(arr(s("SET_BACKGROUND_COLOR_FOR_OBJECT_ID"), i(1), i(4))), kStart, true,
         [](TutorialStage& t) { EXPECT_EQ(t.button(4)->palette().color(QPalette::Button), QColor(Qt::red)); }},
        {"background of an image view", under3(arr(s("SET_BACKGROUND_COLOR_FOR_OBJECT_ID"), i(1), i(7))), kStart, false, nullptr},
        {"title", under3(arr(s("SET_TITLE_FOR_OBJECT_ID"), s("Next"), i(4))), kStart, true,
         [&](TutorialStage& t) { EXPECT_EQ(title(4)(t), "Next"); }},
        {"title of an image view", under3(arr(s("SET_TITLE_FOR_OBJECT_ID"), s("x"), i(7))), kStart, false, nullptr},
        {"title that is a number", under3(arr(s("SET_TITLE_FOR_OBJECT_ID"), i(3), i(4))), kStart, false,
         [&](TutorialStage& t) { EXPECT_EQ(title(4)(t), "b4"); }},
        {"new tag", under3(arr(s("SET_TAG_FOR_OBJECT_ID"), i(9))), kStart, true,
         [](TutorialStage& t) {
             // Fatal, since the next line dereferences the result; inside a lambda it leaves just
             // this check, not the whole table.
             ASSERT_NE(t.button(9), nullptr);
             // The old title proves that it is the same button under a new tag, not another one.
             EXPECT_EQ(t.button(9)->text(), "b3");
             EXPECT_EQ(t.button(3), nullptr);
         }},
        {"new tag, no control", k("99") + arr(arr(s("SET_TAG_FOR_OBJECT_ID"), i(9))), kStart, false, nullptr},
        {"HTML into an image view", under3(arr(s(html), s("&lt;b&gt;Hi&lt;/b&gt;"), s("DejaVu Sans"), "<real>13.7</real>", i(7))),
         kStart, true,
         [](TutorialStage& t) {
             EXPECT_TRUE(t.label->text().contains("Hi"));
             // The size is cut, not rounded: 13.7 becomes 13, where rounding would give 14.
             EXPECT_TRUE(t.label->text().contains("font-size:13pt")) << t.label->text().toStdString();
             EXPECT_TRUE(t.label->text().contains("font-weight")) << "bold is kept";
         }},
        {"HTML into a button", under3(arr(s(html), s("Go &lt;i&gt;on&lt;/i&gt;"), s("DejaVu Sans"), s("13.7"), i(4))), kStart, true,
         [&](TutorialStage& t) {
             // A push button shows plain text, so the markup is dropped from the title and the
             // size goes to the widget's font. Here the size came as text, "13.7", and is cut to
             // 13 as well.
             EXPECT_EQ(title(4)(t), "Go on");
             EXPECT_EQ(t.button(4)->font().pointSize(), 13);
         }},
        {"HTML into a text field", under3(arr(s(html), s("typed"), s("DejaVu Sans"), i(12), i(8))), kStart, true,
         [](TutorialStage& t) { EXPECT_EQ(t.field->text(), "typed"); }},
        {"HTML that is broken", under3(arr(s(html), s("&lt;b&gt;&lt;i&gt;open"), s("DejaVu Sans"), i(12), i(7))), kStart, true,
         [](TutorialStage& t) { EXPECT_TRUE(t.label->text().contains("open")); }},
        {"HTML beyond ASCII", under3(arr(s(html), s("Gr\xc3\xbc\xc3\x9f" "e"), s("DejaVu Sans"), i(12), i(7))), kStart, false,
         [](TutorialStage& t) { EXPECT_TRUE(t.label->text().isEmpty()); }},
        {"HTML with an unknown font", under3(arr(s(html), s("x"), s("No Such Font Here"), i(12), i(7))), kStart, false, nullptr},
        {"HTML with a size that is not a number", under3(arr(s(html), s("x"), s("DejaVu Sans"), s("nan"), i(7))), kStart, false,
         nullptr},
        {"HTML with a huge size", under3(arr(s(html), s("x"), s("DejaVu Sans"), "<real>1e300</real>", i(7))), kStart, false, nullptr},
        {"HTML, parameters short", under3(arr(s(html), s("x"), s("DejaVu Sans"), i(12))), kStart, false, nullptr},
        {"graphic answers NO", under3(arr(s("LOAD_GRAPHIC_OBJECT_WITH_PATH_AND_ID"), s("nothing"), i(7))), kStart, false, nullptr},
        {"background image that does not exist", under3(arr(s("LOAD_BACKGROUND_WITH_IMAGE"), s("nothing"))), kStart, false, nullptr},
        {"names without behaviour", under3(arr(s("BUTTON_WITH_ID_AT"), i(1)) + arr(s("HIGHLIGHT_ID"), i(4))), kStart, false, nullptr},
        {"unknown command", under3(s("FROBNICATE")), kStart, false, nullptr},
        {"another array", under3(arr(s("PROCESS_COMMANDS_FOR_ID"), i(10))) + k("10") + arr(s("IDLE_LOOP")), kStart, true, nullptr},
        {"another array that is missing", under3(arr(s("PROCESS_COMMANDS_FOR_ID"), i(55))), kStart, false, nullptr},
        {"its own array (simple form)", under3(s("PROCESS_COMMANDS_FOR_ID")), kStart, false, nullptr},
        {"A to B to A", under3(arr(s("PROCESS_COMMANDS_FOR_ID"), i(10))) + k("10") + arr(arr(s("PROCESS_COMMANDS_FOR_ID"), i(3))),
         kStart, false, nullptr},
        {"B reached twice in a row is not a loop",
         under3(arr(s("PROCESS_COMMANDS_FOR_ID"), i(10)) + arr(s("PROCESS_COMMANDS_FOR_ID"), i(10))) + k("10") + arr(s("IDLE_LOOP")),
         kStart, true, nullptr},
        {"key with a leading zero", k("03") + arr(arr(s("SET_TOOL_TIP_FOR_ID"), s("t"))), kStart, false, nullptr},
        {"key with a leading zero, named", k("03") + arr(arr(s("SET_TOOL_TIP_FOR_ID"), s("t"))), QString("03"), true,
         [](TutorialStage& t) { EXPECT_EQ(t.button(3)->toolTip(), "t"); }},
        {"key with a plus sign", k("+3") + arr(s("IDLE_LOOP")), kStart, false, nullptr},
        {"key of 20 digits", k("12345678901234567890") + arr(s("IDLE_LOOP")), kStart, false, nullptr},
        {"value that is not an array", k("3") + s("IDLE_LOOP"), kStart, false, nullptr},
        {"value that is a dictionary", k("3") + "<dict/>", kStart, false, nullptr},
        {"empty compound command", under3(arr()), kStart, false, nullptr},
        {"nested compound command", under3(arr(arr(s("IDLE_LOOP")))), kStart, false, nullptr},
        {"command name that is a number", under3(i(42)), kStart, false, nullptr},
        {"compound name that is a number", under3(arr(i(42), i(4))), kStart, false, nullptr},
        {"tag that is data", under3(arr(s("HIDE_ObjECT_WITH_ID"), "<data>AAAA</data>")), kStart, false, nullptr},
        {"tag of 1e300", under3(arr(s("HIDE_ObjECT_WITH_ID"), "<real>1e300</real>")), kStart, false, nullptr},
        {"tag as text", under3(arr(s("HIDE_ObjECT_WITH_ID"), s("4"))), kStart, true,
         [](TutorialStage& t) { EXPECT_TRUE(t.button(4)->isHidden()); }},
        {"flag that is not one", under3(arr(s("FLASH_ID"), s("maybe"), i(5))), kStart, false, nullptr},
        {"the end, mid-array",
         under3(arr(s("SET_TITLE_FOR_OBJECT_ID"), s("a"), i(4)) + s("TERMINATE_PARSER") + arr(s("SET_TITLE_FOR_OBJECT_ID"), s("b"), i(5))),
         kStart, true,
         [&](TutorialStage& t) {
             // The command before the end has taken effect and the one after it is never reached,
             // yet the array answers true.
             EXPECT_EQ(title(4)(t), "a");
             EXPECT_EQ(title(5)(t), "b5");
             // Ending drops the script, stops the flash timer and hides the sheet at once; just
             // the report to the owner comes later.
             EXPECT_TRUE(t.engine->plistDictionary().empty());
             EXPECT_FALSE(t.engine->isFlasherRunning());
             EXPECT_FALSE(t.sheet->isVisible());
             // Needed before reading the codes, because the ending is not reported during the
             // load.
             t.settle();
             EXPECT_EQ(t.ended, std::vector<int>{0});
         }},
        {"the end inside a called array stops the caller",
         under3(arr(s("PROCESS_COMMANDS_FOR_ID"), i(10)) + arr(s("SET_TITLE_FOR_OBJECT_ID"), s("after"), i(4))) + k("10") +
             arr(s("TERMINATE_PARSER")),
         kStart, true, [&](TutorialStage& t) { EXPECT_EQ(title(4)(t), "b4"); }},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new stage for each case, so hidden controls, changed tags or an ended engine cannot
        // leak into the next one.
        TutorialStage stage;
        const std::string text = plistText(c.body);
        const std::string path = c.binary ? stage.writeBinary(text) : stage.write(text);
        // An empty path means the script could not be written; going on would make the cases that
        // expect false pass for the wrong reason.
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(stage.load(path, c.key), c.answer);
        // Runs after a false answer too, since several cases check what a failed script did or
        // left alone.
        if (c.check) c.check(stage);
    }
}

// Ticks are given by calling flasherFired() directly, so the phase can be counted without waiting
// for the timer: down after the first, up after the second, and so on.
TEST(TutorialScript, FlashingOverTicks)
{
    TutorialStage t;
    // Flashing must be allowed as a whole and switched on for a tag. Button 5 is listed with a
    // false state, so it has an entry but stays up.
    const std::string script = plistText(k("4") + arr(arr(s("ALLOW_FLASHING"), "<true/>"), arr(s("FLASH_ID"), "<true/>", i(4)),
                                                      arr(s("FLASH_ID"), "<false/>", i(5))));
    ASSERT_TRUE(t.load(t.write(script), kStart));
    EXPECT_TRUE(t.engine->flashing());
    // Pointers are kept because the tag of this button changes to 9 below, after which a lookup by
    // 4 would not find it.
    QPushButton* four = t.button(4);
    QPushButton* five = t.button(5);
    t.engine->flasherFired();
    EXPECT_TRUE(four->isDown());
    EXPECT_FALSE(five->isDown());
    t.engine->flasherFired();
    EXPECT_FALSE(four->isDown());

    // A second state for the same tag is refused, and the button keeps blinking.
    Value again = Array{Array{"FLASH_ID", false, 4}};
    EXPECT_FALSE(t.engine->processCommandArray(again, 4));
    // The third tick: down again, so the refused command changed neither the state nor the phase.
    t.engine->flasherFired();
    EXPECT_TRUE(four->isDown());

    // The tag moves with its button; the blinking goes along.
    EXPECT_TRUE(t.engine->processCommandArray(Array{Array{"SET_TAG_FOR_OBJECT_ID", 9}}, 4));
    EXPECT_EQ(t.engine->flashingTagIds().count(4), 0u);
    EXPECT_EQ(t.engine->flashingTagIds().at(9), true);
    // The fourth and fifth ticks go up and then down, so the phase carries on across the new tag
    // instead of starting over.
    t.engine->flasherFired();
    EXPECT_FALSE(four->isDown());
    t.engine->flasherFired();
    EXPECT_TRUE(four->isDown());

    // Turning flashing off puts every light out, the moved button's too, and ticks do nothing.
    EXPECT_TRUE(t.engine->processCommandArray(Array{Array{"ALLOW_FLASHING", "NO"}}, 4));
    EXPECT_FALSE(four->isDown());
    t.engine->flasherFired();
    EXPECT_FALSE(four->isDown());
    // Turning flashing off does not stop the timer; its ticks just have no effect until flashing
    // is allowed again or the parser ends.
    EXPECT_TRUE(t.engine->isFlasherRunning());
}

// Each block has its own stage, because a sheet reports its end at most once. The code is 1 when
// the user dismisses the sheet and 0 when the script ends it.
TEST(TutorialScript, SheetEnds)
{
    {
        // Escape closes the sheet with 1; the script ending it later changes nothing.
        TutorialStage t;
        ASSERT_TRUE(t.load(t.write(plistText(k("3") + arr(s("IDLE_LOOP")))), kStart));
        ASSERT_TRUE(t.sheet->isVisible());
        QTest::keyClick(t.sheet, Qt::Key_Escape);
        EXPECT_FALSE(t.sheet->isVisible());
        t.settle();
        EXPECT_EQ(t.ended, std::vector<int>{1});
        t.engine->terminateParser();
        // Gives a second report the chance to arrive; the list must still hold a single 1 rather
        // than 1 and 0.
        t.settle();
        EXPECT_EQ(t.ended, std::vector<int>{1});
    }
    {
        // A button whose array ends the tutorial closes the sheet with 0; the callback may
        // release the engine.
        TutorialStage t;
        const std::string path = t.write(plistText(k("3") + arr(s("IDLE_LOOP")) + k("5") + arr(s("TERMINATE_PARSER"))));
        bool released = false;
        // Uses its own callback instead of the stage's, and no start key, so that the click on
        // button 5 is what ends the tutorial.
        t.engine->loadPlist(QString::fromStdString(path), std::nullopt, [&](int code) {
            EXPECT_EQ(code, 0);
            // Destroys the engine from within its own callback. The next line still writes through
            // the lambda's capture, so the engine has to keep the callable alive until it returns
            // and must not touch its own members afterwards.
            t.engine.reset();
            released = true;
        });
        QTest::mouseClick(t.button(5), Qt::LeftButton);
        EXPECT_FALSE(t.sheet->isVisible());
        t.settle();
        EXPECT_TRUE(released);
    }
    {
        // The owner lets the engine go (its window closes) after the sheet ended but before the
        // ending is told: the owner is gone too, so it is not told.
        TutorialStage t;
        ASSERT_TRUE(t.load(t.write(plistText(k("3") + arr(s("IDLE_LOOP")))), kStart));
        QTest::keyClick(t.sheet, Qt::Key_Escape);
        // The order is the point: the ending is still pending here. With settle() first, a 1 would
        // be recorded as in the first block.
        t.engine.reset();
        t.settle();
        EXPECT_TRUE(t.ended.empty());
    }
}

TEST(TutorialScript, ButtonPresses)
{
    TutorialStage t;
    // Loaded without running, so the title can change through the click alone.
    ASSERT_TRUE(t.load(t.write(plistText(k("4") + arr(arr(s("SET_TITLE_FOR_OBJECT_ID"), s("pressed"), i(4))))), std::nullopt));
    QTest::mouseClick(t.button(4), Qt::LeftButton);
    EXPECT_EQ(t.button(4)->text(), "pressed");

    // No entry for the tag: only the state goes off.
    t.button(5)->setCheckable(true);
    t.button(5)->setChecked(true);
    // Called directly because a real click would toggle a checkable button by itself, and the
    // unchecked state would then prove nothing about the engine.
    t.engine->buttonPushed(t.button(5));
    EXPECT_FALSE(t.button(5)->isChecked());
    EXPECT_EQ(t.button(5)->text(), "b5");
    // Both calls just have to return; there is no result to compare.
    t.engine->buttonPushed(t.label);  // not a button
    t.engine->buttonPushed(nullptr);
}

// One stage serves the whole test, and the order matters: the refusals come while no script is
// loaded, since a missing file gets a different answer once there is one.
TEST(TutorialScript, ScriptFiles)
{
    TutorialStage t;
    // A missing script on a fresh engine opens nothing.
    EXPECT_FALSE(t.load((t.dir.path / "missing.plist").string(), kStart));
    EXPECT_FALSE(t.sheet->isVisible());
    EXPECT_FALSE(t.load("", kStart));

    // Files that are not dictionary property lists.
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"array.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"garbage.plist", "not a property list at all"},
        {"truncated.plist", plistText(k("3") + arr(s("IDLE_LOOP"))).substr(0, 90)},
        {"empty.plist", ""},
    };
    for (const auto& [name, text] : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(t.load(t.write(text, name), kStart));
        // The file has to be judged before the sheet opens, or a bad script would leave an empty
        // sheet on screen.
        EXPECT_FALSE(t.sheet->isVisible());
    }
    // The path exists and has the right extension, but it is a folder and cannot be read as a
    // script.
    std::filesystem::create_directory(t.dir.path / "folder.plist");
    EXPECT_FALSE(t.load((t.dir.path / "folder.plist").string(), kStart));

    // A name without extension, relative to the application's resources; then a missing
    // script keeps the loaded one.
    std::filesystem::create_directories(t.dir.path / "Contents" / "Resources");
    t.write(plistText(k("3") + arr(arr(s("SET_TITLE_FOR_OBJECT_ID"), s("from resources"), i(3)))),
            "Contents/Resources/EditTutorial.plist");
    // This setting outlives the stage, so it is cleared at the end. The checks in between are
    // non-fatal, so the clearing is reached even when one of them fails.
    setMainBundlePath(QString::fromStdString(t.dir.path.string()));
    EXPECT_TRUE(t.load("EditTutorial", kStart));
    EXPECT_EQ(t.button(3)->text(), "from resources");
    // Puts the old title back by hand; otherwise the next check would pass without the array
    // having run again.
    t.button(3)->setText("b3");
    // The answer is true although the file is missing, because key 3 of the script already loaded
    // is run.
    EXPECT_TRUE(t.load("NoSuchTutorial", QString("3")));
    EXPECT_EQ(t.button(3)->text(), "from resources");
    setMainBundlePath({});
}

// The engine has a host but was never given a tutorial window, so there is nothing to search for
// tags.
TEST(TutorialScript, WithoutTutorialWindowCommandsFindNothing)
{
    QWidget host;
    ZV_Plist_State_Parser engine(&host);
    qb::test::TempDir dir;
    const auto path = dir.path / "s.plist";
    std::ofstream(path) << plistText(k("3") + arr(arr(s("HIDE_ObjECT_WITH_ID"), i(3))) + k("4") + arr(s("IDLE_LOOP")));
    // The smallest key, 3, tries to hide a control and fails. The same file succeeds with key 4,
    // so the false answer comes from the command and not from loading.
    EXPECT_FALSE(engine.loadPlist(QString::fromStdString(path.string()), kStart, nullptr));
    EXPECT_TRUE(engine.loadPlist(QString::fromStdString(path.string()), QString("4"), nullptr));
    EXPECT_EQ(engine.findObjectWithTag(3), nullptr);
}

// No array repeats in this chain, so the refusal of loops cannot stop it; a limit on nested calls
// has to.
TEST(TutorialScript, LongChainsAreBounded)
{
    TutorialStage t;
    std::string body;
    // Array 1 calls 2, 2 calls 3, and so on up to 500, which calls 501.
    for (int id = 1; id <= 500; ++id) body += k(std::to_string(id)) + arr(arr(s("PROCESS_COMMANDS_FOR_ID"), i(id + 1)));
    // The last array would answer true if it were reached, so a false answer shows that the chain
    // was cut short.
    body += k("501") + arr(s("IDLE_LOOP"));
    EXPECT_FALSE(t.load(t.write(plistText(body)), kStart));
    // A short chain runs to its end.
    EXPECT_TRUE(t.load(t.write(plistText(k("1") + arr(arr(s("PROCESS_COMMANDS_FOR_ID"), i(2))) + k("2") + arr(s("IDLE_LOOP")))),
                       kStart));
}
