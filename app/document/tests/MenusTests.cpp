// The menu items' states by page and selection, as the menu rules decide them and as the
// window's menus show them.
#include "app/document/tests/support/EditRoomChoices.h"
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/MenuState.h"
#include "app/document/ZQSController.h"
#include "ui_ZQSProjectDocument.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTableWidget>

#include <string>
#include <vector>

using qb::document::MenuFacts;
using qb::document::MenuItemState;
using qb::document::MenuState;

namespace {

// Default-built facts stand for the import page with nothing selected and an empty clipboard. The
// table leans on that: a row for the export page starts here and overwrites `page`, so a changed
// default in `MenuFacts` shifts the meaning of many rows at once.
MenuFacts importPage() { return MenuFacts{}; }
// Sets the page and the monitor state and leaves the other facts at their defaults. What the
// monitor shows matters to paste: with items on the clipboard it is on over the storyboard, but
// off over a plain bin clip.
MenuFacts editRoom(MonitorState monitorState = MonitorState::Storyboard)
{
    MenuFacts f;
    f.page = Page::EditRoom;
    f.monitorState = monitorState;
    return f;
}

// A default `MenuItemState` is an enabled item with nothing else said about it.
MenuItemState on() { return {}; }
// The fields are, in order, enabled, hidden, title and check mark. The rows below use the same
// order, so `{true, true, {}, {}}` is an item that is enabled yet hidden.
MenuItemState off() { return {false, {}, {}, {}}; }

// Each row gives facts, a command and the whole state expected. The comparison covers all of the
// state, so a rule that also hides an item or retitles it fails a row that expects plain `on()` or
// `off()`.
TEST(MenuStateTest, ItemsByPageAndSelection)
{
    // Takes the facts by value and returns the changed copy, so a row's edits can't reach another
    // row.
    const auto with = [](MenuFacts f, auto change) {
        change(f);
        return f;
    };
    // `what` serves the failure message alone. `action` is the command's name, which may carry the
    // trailing colon of a selector, as `exportTemplate:` does.
    const struct {
        const char* what;
        MenuFacts facts;
        const char* action;
        MenuItemState state;
    } cases[] = {
        {"one waiting job", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {0}; }), "startConversion", on()},
        {"queue stopped", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {0}; f.conversionStopped = true; }),
         "startConversion", off()},
        {"two jobs", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {1, 0}; }), "startConversion", off()},
        {"converting and waiting", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {1, 0}; }),
         "stopConversion", on()},
        {"converting and waiting", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {1, 0}; }),
         "deleteConversion", on()},
        {"only converting", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {1}; }), "deleteConversion",
         off()},
        {"waiting job", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {0}; }), "revealInFinder", off()},
        {"converted job", with(importPage(), [](MenuFacts& f) { f.selectedJobStatuses = {2}; }), "revealInFinder", on()},
        {"a job on the export page", with(importPage(), [](MenuFacts& f) { f.page = Page::Export; f.selectedJobStatuses = {3}; }),
         "delete", on()},
        {"edit-bin row on the import page", with(importPage(), [](MenuFacts& f) { f.selectedEditBinTypes = {10}; }),
         "delete", off()},
        {"copy with nothing selected", editRoom(), "copy", on()},
        {"copy on the import page", importPage(), "copy", off()},
        {"paste, empty clipboard", editRoom(), "paste", off()},
        {"paste over the storyboard", with(editRoom(), [](MenuFacts& f) { f.clipboardHasItems = true; }), "paste", on()},
        {"paste over a plain bin clip",
         with(editRoom(MonitorState::EditBinClip), [](MenuFacts& f) { f.clipboardHasItems = true; f.selectedEditBinTypes = {10}; }), "paste",
         off()},
        // A title chosen in the bin, then the storyboard given the keys (Tab): the clips go there.
        {"paste with the storyboard's keys over a plain bin clip",
         with(editRoom(MonitorState::EditBinClip), [](MenuFacts& f) {
             // The monitor shows a bin clip here, as in the row above that refuses paste. The
             // storyboard's focus is what lets the clips in, since type 11 is not the codec type
             // that the next row pastes onto.
             f.clipboardHasItems = true;
             f.selectedEditBinTypes = {11};
             f.storyboardFocused = true;
         }),
         "paste", on()},
        {"paste over a codec bin clip",
         with(editRoom(MonitorState::EditBinClip), [](MenuFacts& f) { f.clipboardHasItems = true; f.selectedEditBinTypes = {10, 1024}; }),
         "paste", on()},
        {"cut away from the storyboard", editRoom(), "cut", off()},
        {"cut in the storyboard with nothing selected",
         with(editRoom(), [](MenuFacts& f) { f.storyboardFocused = true; }), "cut", off()},
        {"cut of a storyboard selection", with(editRoom(), [](MenuFacts& f) {
             // Cut needs both facts. The row before has the focus without a selection and expects
             // the item off.
             f.storyboardFocused = true;
             f.storyboardSelection = true;
         }),
         "cut", on()},
        {"delete of a storyboard selection", with(editRoom(), [](MenuFacts& f) {
             // Delete follows the same pair of facts as cut while the edit room is open.
             f.storyboardFocused = true;
             f.storyboardSelection = true;
         }),
         "delete", on()},
        {"delete of a storyboard selection on the import page", with(importPage(), [](MenuFacts& f) {
             // The same focus and selection as the row above, on the import page: they count for
             // nothing there, so a selection left behind in the storyboard can't enable delete
             // from another page.
             f.storyboardFocused = true;
             f.storyboardSelection = true;
         }),
         "delete", off()},
        {"reveal on the export page", with(importPage(), [](MenuFacts& f) { f.page = Page::Export; f.selectedEditBinTypes = {15}; }),
         "revealSourceInFinder", on()},
        {"reveal on the import page", with(importPage(), [](MenuFacts& f) { f.selectedEditBinTypes = {15}; }),
         "revealSourceInFinder", off()},
        {"template lock", importPage(), "templateLockSelected", {true, true, {}, {}}},
        {"template export", editRoom(), "exportTemplate:", {true, true, {}, {}}},
        {"sidecar, none selected", editRoom(MonitorState::EditBinClip), "exportSidecar", {false, true, {}, {}}},
        {"sidecar of a codec clip",
         with(editRoom(MonitorState::EditBinClip), [](MenuFacts& f) { f.selectedEditBinTypes = {1024}; f.selectedEditBinClipState = true; }),
         "exportSidecar", {true, false, {}, {}}},
        {"import tutorial in the edit room", editRoom(), "showImportTutorial", {true, true, {}, {}}},
        {"edit tutorial in the edit room", editRoom(), "showEditTutorial", {true, false, {}, {}}},
        {"all frames of one clip",
         with(importPage(), [](MenuFacts& f) { f.selectedSources = {{false, true, true}}; }), "playAllFrames",
         {true, false, {}, true}},
        {"all frames of two clips",
         with(importPage(), [](MenuFacts& f) { f.selectedSources = {{}, {}}; }), "playAllFrames", {false, false, {}, {}}},
        {"all frames in the edit room", editRoom(), "playAllFrames", {false, true, {}, {}}},
        {"full screen", with(editRoom(), [](MenuFacts& f) { f.fullScreen = true; }), "fullScreenMode",
         {true, {}, "Exit Full Screen", {}}},
        {"window", editRoom(), "fullScreenMode", {true, {}, "Enter Full Screen", {}}},
        {"3D panel shown",
         with(editRoom(), [](MenuFacts& f) { f.fullScreen = true; f.floatingPanelsVisible[0] = true; }), "showHide3D",
         {true, {}, "Hide 3D Controls", {}}},
        {"framing panel not made", editRoom(), "showHideFramingControls", {false, {}, "Show Framing Controls", {}}},
        {"debayer in full screen", with(editRoom(), [](MenuFacts& f) { f.fullScreen = true; }),
         "showHideDebayerControls", {true, true, {}, {}}},
        {"loop on", with(editRoom(), [](MenuFacts& f) { f.loopPlayback = true; }), "nleLoopPlayback",
         {true, {}, {}, true}},
        {"loop on the import page", importPage(), "nleLoopPlayback", {false, {}, {}, false}},
        {"paste special", editRoom(), "pasteSpecial", {false, true, {}, {}}},
        {"reset of a codec clip", with(editRoom(), [](MenuFacts& f) { f.editedType = 1024; }), "resetAll", on()},
        {"reset of a title", with(editRoom(), [](MenuFacts& f) { f.editedType = 11; }), "resetAll", off()},
        {"export allowed", with(editRoom(), [](MenuFacts& f) { f.okToExportMovie = true; }), "exportMovie", on()},
        {"still refused", with(editRoom(), [](MenuFacts& f) { f.okToExportMovie = true; }), "exportStillImage", off()},
        {"slow rate of a still sequence", with(importPage(), [](MenuFacts& f) { f.shownJobIsStillSequence = true; }),
         "setSlowRate", on()},
        {"a command the table does not list", importPage(), "orderFrontStandardAboutPanel", on()},
    };
    for (const auto& c : cases) {
        // The view points at a string literal, so shortening it copies nothing and leaves
        // `c.action` whole for the message.
        std::string_view action = c.action;
        // Rules are looked up by the name without its colon: `exportTemplate:` is asked as
        // `exportTemplate`.
        if (action.ends_with(':')) action.remove_suffix(1);
        // A failed row doesn't stop the loop. The message needs the action as well as `what`,
        // because two rows share the words "converting and waiting" and differ in the command.
        EXPECT_EQ(MenuState(c.facts).validate(action), c.state) << c.what << " / " << c.action;
    }
}

// The questions depend on how many sources are selected and on their kinds. One stereo clip can be
// split, one camera clip or two can look for a pair, and two clips without a stereo one among them
// can be matched. Three clips allow none of these.
TEST(MenuStateTest, SourcePairQuestionsAndThe3DPanels)
{
    using Clip = MenuFacts::SourceClip;
    // Camera and stereo clips differ in the first flag alone, and `other` has none set. The third
    // flag stays false throughout, so it plays no part in these answers.
    const Clip camera{false, true, false}, stereo{true, true, false}, other{false, false, false};
    const struct {
        std::vector<Clip> selected;
        bool split, find, match;
    } cases[] = {
        {{stereo}, true, false, false},   {{camera}, false, true, false},       {{other}, false, false, false},
        {{camera, camera}, false, true, true}, {{camera, other}, false, false, true}, {{camera, stereo}, false, false, false},
        {{camera, camera, camera}, false, false, false},
    };
    for (const auto& c : cases) {
        MenuFacts f;
        // The page stays at its default, the import page, which the split answer depends on.
        f.selectedSources = c.selected;
        const MenuState s(f);
        EXPECT_EQ(s.canSplit3DSource(), c.split) << c.selected.size();
        EXPECT_EQ(s.canFindSourcePair(), c.find) << c.selected.size();
        EXPECT_EQ(s.canMatchStereoPair(), c.match) << c.selected.size();
    }
    // The stereo clip that could be split above is refused once the page is the edit room.
    MenuFacts inEditRoom;
    inEditRoom.page = Page::EditRoom;
    inEditRoom.selectedSources = {stereo};
    EXPECT_FALSE(MenuState(inEditRoom).canSplit3DSource());

    // `canShowPanel` is static and works from its arguments, without facts. For this panel the
    // last number decides: 2 refuses it and 3 shows it.
    EXPECT_FALSE(MenuState::canShowPanel("studio3DExpandable", 0, 2));
    EXPECT_TRUE(MenuState::canShowPanel("studio3DExpandable", 0, 3));
    // Here the middle number counts: 16 shows the panel even with 0 after it, while 2 followed by
    // 1 does not.
    EXPECT_TRUE(MenuState::canShowPanel("threeDCorrectionExpandable", 16, 0));
    EXPECT_FALSE(MenuState::canShowPanel("threeDCorrectionExpandable", 2, 1));
    // A panel bound by neither condition shows even with both numbers at 0.
    EXPECT_TRUE(MenuState::canShowPanel("imageExpandable", 0, 0));
}

// A window with plain clips in its edit bin.
class DropsTest : public DocumentFixture {
protected:
    QTableWidget* bin() { return document.ui()->_qbMovClipTable; }
    // Each name becomes a path, so "a" is added as `/clips/a.mov`.
    void fill(const std::vector<std::string>& names)
    {
        for (const auto& name : names) document.bins().addClip(bintest::plainClip("/clips/" + name + ".mov"));
    }

    // Built after the fixture's base and destroyed before it, so the document lives wholly within
    // what `DocumentFixture` sets up. Each test gets a new one.
    ZQSController document;
};

// Checks that the window gathers the right facts, where the tests above check the rules on facts
// made by hand. The steps build on each other: the import page is asked first, then the edit room,
// and the later answers depend on the selection and monitor set just before them.
TEST_F(DropsTest, MenuItemsFollowTheWindowsPagesAndSelections)
{
    fill({"a", "b"});
    // These actions belong to no menu. The object name is what ties each one to its rule.
    QAction sidecar, reveal, tutorial, copy, paste;
    sidecar.setObjectName("exportSidecar");
    reveal.setObjectName("revealSourceInFinder");
    tutorial.setObjectName("showEditTutorial");
    copy.setObjectName("copy:");
    paste.setObjectName("paste");

    // The queue's row menu, opened with no job selected.
    auto* queueMenu = document.window()->findChild<QMenu*>("_conversionTableMenu");
    ASSERT_NE(queueMenu, nullptr);
    // Enabling the actions first means that a disabled one below was disabled by the menu's own
    // update, not left so from its creation.
    for (QAction* action : queueMenu->actions()) action->setEnabled(true);
    // Raising the signal runs the update without opening a popup, which would need a user to close
    // it.
    emit queueMenu->aboutToShow();
    for (QAction* action : queueMenu->actions()) {
        if (action->objectName() == "clipInfoClick") continue;
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }

    EXPECT_FALSE(document.validateMenuItem(&reveal));  // import page: the source bin decides
    EXPECT_FALSE(document.validateMenuItem(&copy));
    // The return value is the enabled state, while hiding is applied to the action itself. This
    // item is therefore enabled and invisible at once.
    EXPECT_TRUE(document.validateMenuItem(&tutorial));
    EXPECT_FALSE(tutorial.isVisible());

    document.projectWindow().openPage(Page::EditRoom);
    bintest::showOnMonitor(document, MonitorState::Storyboard);
    bintest::selectRows(bin(), {1});
    EXPECT_TRUE(document.validateMenuItem(&reveal));
    EXPECT_TRUE(document.validateMenuItem(&copy));
    // Called for its effect on the action's visibility.
    document.validateMenuItem(&tutorial);
    EXPECT_TRUE(tutorial.isVisible());
    // A plain movie has no clip state: the sidecar item shows, disabled.
    EXPECT_FALSE(document.validateMenuItem(&sidecar));
    EXPECT_TRUE(sidecar.isVisible());
    // With two clips selected the sidecar item goes away altogether, where one plain clip left it
    // visible but disabled.
    bintest::selectRows(bin(), {0, 1});
    document.validateMenuItem(&sidecar);
    EXPECT_FALSE(sidecar.isVisible());

    // Selecting a bin clip shows it in the player; paste goes to the storyboard once it is shown.
    bintest::showOnMonitor(document, MonitorState::Storyboard);
    // The clipboard is shared by the whole process, so it is emptied before the first paste check,
    // which expects nothing to paste.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(document.validateMenuItem(&paste));
    // `setMimeData` hands the object over to the clipboard, so the test must not delete it.
    auto* mime = new QMimeData;
    mime->setText("clip");
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(document.validateMenuItem(&paste));
    // Leaves no text behind for later tests in the same process.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(document.projectWindow().menuState().canResetALL());
}

}  // namespace
