// The workflow pages of the project window: what each page switch shows, hides and enables,
// the monitor state by the clip being edited, the trim buttons by clip type, the import
// tutorial that runs once per user, and presets applied to the clip being edited.

#include "app/document/tests/support/WindowFixture.h"
#include "app/document/tests/support/EditRoomChoices.h"

#include "app/corrections/dialogs/PresetItem.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/document/MenuState.h"
#include "app/document/ZQSController.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/utilities/MainBundle.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "ui_ZQSProjectDocument.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest/QTest>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Clip = QBObjCMediaPlayerPlayListAssetEditingStoryboard;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

namespace {

// An empty editing playlist that answers a type: enough for what looks only at the type.
class TypedClip : public Clip {
public:
    // The type is fixed when the clip is made, so a test that needs another type makes another
    // clip.
    explicit TypedClip(unsigned type) : type_(type) {}
    unsigned getType() override { return type_; }

private:
    unsigned type_;
};

// The static folder is made at the first call and kept until the program ends, so the returned
// path stays good for a clip made from it. Later calls write the same four bytes to the same path.
std::string fontFile()
{
    static const qb::test::TempDir folder("qbpagesfont");
    const std::string path = (folder.path / "Title.ttf").string();
    std::ofstream(path) << "font";
    return path;
}

// Edit-bin clips as the import makes them, over real movies of the intermediate codec.
std::shared_ptr<Clip> codecClip(qb::platform::Executor& mainThread, bool withAudio)
{
    // release() gives up the fixture's ownership, because the facade entry is built from the
    // address of a plain pointer.
    QBMediaPlayerPlayListEntryVisual* v = storyboard_test::video(50).release();
    QBObjCMediaPlayerPlayListEntryVisual video(&v);
    // Without sound the pointer is null. A facade entry is still built over it, but the factory is
    // handed a null argument instead of that entry, so a silent clip is asked for by the argument
    // and not by an empty entry.
    QBMediaPlayerPlayListEntryAudible* a = withAudio ? storyboard_test::clip(50).release() : nullptr;
    QBObjCMediaPlayerPlayListEntryAudible audio(&a);
    return CodecClip::CreateFromSourceBinAssetVideo(&video, withAudio ? &audio : nullptr, mainThread);
}

std::shared_ptr<Clip> titleClip()
{
    QBMediaPlayerStringAttribute style(fontFile(), QBMediaPlayerStringColor(1, 1, 1, 1), 40);
    QBMediaPlayerPlayListEntryVisual* t = QBMediaPlayerPlayListEntryVisualTitle::Create("Title", &style);
    QBObjCMediaPlayerPlayListEntryVisual entry(&t);
    return QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle::CreateFromSourceBinAssetTitle(&entry, 1920,
                                                                                                          1080);
}

std::shared_ptr<Clip> musicClip()
{
    // The length is 100 * 48000 / 25 = 192000 samples: 100 frames at 25 a second, or four seconds
    // at 48000 samples a second.
    QBMediaPlayerPlayListEntryAudible* m = QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(
        storyboard_test::onDisk("/music/Song.mov"), {{48000, 100 * 48000 / 25, 1}}, 0);
    QBObjCMediaPlayerPlayListEntryAudible entry(&m);
    return QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::CreateFromSourceBinAssetAudio(
        &entry, 1920, 1080, 1, 25);
}

// isHidden() tells whether the widget itself was hidden. isVisible() would also be false for every
// widget in a window that is not on screen, and several tests here do not call show().
bool hidden(QWidget* w) { return w->isHidden(); }

}  // namespace

// The helpers are static and take the document they work on, because a test may open a window for
// each row of its table, or two windows one after the other. Being static also lets the panel
// helpers be stored in a table as plain function pointers.
class PagesTest : public WindowFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. Both run before the test body, so the bundle is in
        // place by the time a window opens and a tutorial looks for its script.
        WindowFixture::SetUp();
        // A new user's bundle: the tutorials' scripts and pictures, as shipped.
        makeBundle({"ImportTutorial.plist", "Import_Step1_bg.png", "EditTutorial.plist", "Edit_Step1_Background.png"});
    }

    static void addToEditBin(ZQSController& d, std::shared_ptr<Clip> clip) { bintest::putInEditBin(d, std::move(clip)); }
    // Selecting a row is how a clip gets chosen. Rows count from 0 in the order the clips were
    // added, so after two calls of addToEditBin row 1 is the second clip.
    static void chooseInEditBin(ZQSController& d, int row) { d.ui()->_qbMovClipTable->selectRow(row); }
    static void editInEditRoom(ZQSController& d, std::shared_ptr<Clip> clip) { bintest::editMadeUpClip(d, clip); }
    // The monitor brought to `state` as the program brings it there, a clip of the edit bin in
    // hand, or chosen and let go again.
    static void monitorAt(ZQSController& d, MonitorState state, bool withClip)
    {
        if (state == MonitorState::Nothing && !withClip) return;  // as a new document has it
        // The clip comes before the monitor state, since taking a clip in hand moves the monitor
        // to EditBinClip by itself. In the other order the requested state would be overwritten.
        editInEditRoom(d, std::make_shared<TypedClip>(10));
        bintest::showOnMonitor(d, state);
        // The clip is let go last, after the monitor has reached its state. That is how a test
        // gets, for example, state 2 with no clip in hand.
        if (!withClip) d.ui()->_qbMovClipTable->clearSelection();
        // A fatal assertion in a helper returns from the helper alone. The test is marked failed
        // but runs on, so callers check the monitor state again themselves.
        ASSERT_EQ(bool(d.projectWindow().editRoom().editedItem()), withClip);
    }
    // These four give the address of a panel list as an untyped pointer. It serves to tell which
    // list is shown, by comparing it with shownPanels(), and not to look inside the list.
    static const void* titlePanels(ZQSController& d) { return &d.projectWindow().editRoom().titlePanels(); }
    static const void* audioPanels(ZQSController& d) { return &d.projectWindow().editRoom().audioPanels(); }
    static const void* videoPanels(ZQSController& d) { return &d.projectWindow().editRoom().videoPanels(); }
    static const void* audioVideoPanels(ZQSController& d) { return &d.projectWindow().editRoom().audioVideoPanels(); }
};

// Each row opens its own window, runs its steps, lets queued work finish and then compares the
// page, the three step buttons and their arrows. What is particular to a row is left to its check
// function.
TEST_F(PagesTest, EachPageSwitchShowsItsPageAndResetsTheOthers)
{
    struct Row {
        const char* name;
        std::function<void(ZQSController&)> steps;
        // One number serves for two things that must agree: the Page value of the document and the
        // index in the stacked widget.
        int page;
        bool step1, step2, step3;
        bool arrow1, arrow2, arrow3;
        std::function<void(ZQSController&)> check;
    };
    const Row rows[] = {
        {"import page", [](ZQSController& d) { d.step1Click(); }, 0, true, false, false, true, false, false,
         [](ZQSController& d) {
             auto& ui = *d.ui();
             EXPECT_FALSE(hidden(ui._importFile));
             EXPECT_FALSE(hidden(ui._conversionListPanel));
             EXPECT_FALSE(hidden(ui._importSettingsView));
             EXPECT_TRUE(ui._sourceClipTable->isEnabled());
             EXPECT_FALSE(ui._step3->isEnabled());
             // The edit room went after the import page was laid out.
             EXPECT_TRUE(hidden(ui._qbMovClipTable));
             EXPECT_FALSE(ui._qbMovClipTable->isEnabled());
             EXPECT_TRUE(hidden(ui._mediaPlayerView));
             EXPECT_TRUE(hidden(ui._addTitle));
             EXPECT_TRUE(hidden(ui._nlePlayPauseButton));
             EXPECT_FALSE(ui._rotateFlip->isEnabled());
         }},
        {"edit room, nothing chosen", [](ZQSController& d) { d.step2Click(); }, 1, false, true, false, false, true,
         false,
         [](ZQSController& d) {
             auto& ui = *d.ui();
             EXPECT_TRUE(hidden(ui._importFile));
             EXPECT_TRUE(hidden(ui._conversionListPanel));
             EXPECT_FALSE(ui._sourceClipTable->isEnabled());
             EXPECT_FALSE(hidden(ui._qbMovClipTable));
             EXPECT_TRUE(ui._qbMovClipTable->isEnabled());
             EXPECT_FALSE(hidden(ui._addTitle));
             EXPECT_FALSE(hidden(ui._importConvertedFile));
             EXPECT_FALSE(hidden(ui._nlePlayPauseButton));
             EXPECT_FALSE(ui._nlePlayPauseButton->isEnabled()) << "nothing to play";
             EXPECT_FALSE(ui._clipDetails->isEnabled());
             EXPECT_EQ(ui._nleCurrentPlayHeadTextBox->text(), "00:00:00:00");
             EXPECT_EQ(ui._inPointTC->text(), "00 : 00 : 00 : 00");
             // Time codes read bright on the dark page, the In and Out boxes' as the play head's.
             for (QLabel* field : {ui._inTextBox, ui._outTextBox, ui._inPointTC, ui._outPointTC})
                 EXPECT_GT(field->palette().color(QPalette::WindowText).lightnessF(), 0.7)
                     << field->objectName().toStdString();
             EXPECT_EQ(d.currentMonitorState(), MonitorState::Nothing) << "nothing chose a monitor state yet";
         }},
        {"export page", [](ZQSController& d) { d.projectWindow().step3Click(); }, 2, false, false, true, false, false, true,
         [](ZQSController& d) {
             EXPECT_TRUE(hidden(d.ui()->_conversionListPanel));
             EXPECT_TRUE(hidden(d.ui()->_nlePlayPauseButton));
         }},
        {"back from the edit room",
         [](ZQSController& d) {
             d.step2Click();
             d.step1Click();
         },
         0, true, false, false, true, false, false,
         [](ZQSController& d) {
             auto& ui = *d.ui();
             EXPECT_TRUE(hidden(ui._qbMovScrollView));
             EXPECT_TRUE(hidden(ui._editControlView));
             EXPECT_TRUE(hidden(ui._nleNextButton));
             EXPECT_FALSE(ui._nleNextButton->isEnabled());
             EXPECT_FALSE(hidden(ui._sourceClipTable));
         }},
        {"import page and edit room in one go (a revert)",
         [](ZQSController& d) {
             // Both switches happen before the event loop runs again. Work queued by the first is
             // therefore still waiting when the second lays out the edit room, and must not undo
             // it when it runs.
             d.step1Click();
             d.step2Click();
         },
         1, false, true, false, false, true, false,
         [](ZQSController& d) {
             EXPECT_FALSE(hidden(d.ui()->_qbMovClipTable)) << "the import page's queued hiding came too late";
             EXPECT_TRUE(d.ui()->_qbMovClipTable->isEnabled());
             EXPECT_FALSE(hidden(d.ui()->_nlePlayPauseButton));
         }},
        {"import button in full screen only switches itself off",
         [](ZQSController& d) {
             d.step2Click();
             d.ui()->_timelineFullScreenButton->click();
             // Inside a lambda a fatal assertion leaves the lambda only. The common checks of the
             // row still run after it.
             ASSERT_TRUE(d.projectWindow().fullScreen().isFullScreen());
             // A real click checks the button before its handler runs, so the test does the same
             // by hand. The handler then has to take the check off again, and the row expects page
             // 1 with step1 unchecked.
             d.ui()->_step1->setChecked(true);
             d.step1Click();
         },
         1, false, true, false, false, true, false, [](ZQSController& d) { EXPECT_FALSE(hidden(d.ui()->_qbMovClipTable)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh window for each row keeps the page, the selection and the full screen state of
        // one row out of the next.
        auto d = openWindow();
        row.steps(*d);
        // Page switches queue some of their hiding, so the widgets are read only after the event
        // loop has run.
        pump();
        auto& ui = *d->ui();
        EXPECT_EQ(d->activePage(), Page(row.page));
        EXPECT_EQ(ui._pages->currentIndex(), row.page);
        EXPECT_EQ(ui._step1->isChecked(), row.step1);
        EXPECT_EQ(ui._step2->isChecked(), row.step2);
        EXPECT_EQ(ui._step3->isChecked(), row.step3);
        // The arrows are compared as shown, hence the negation: a true in the row means the arrow
        // is not hidden.
        EXPECT_EQ(!hidden(ui._arrow1), row.arrow1);
        EXPECT_EQ(!hidden(ui._arrow2), row.arrow2);
        EXPECT_EQ(!hidden(ui._arrow3), row.arrow3);
        row.check(*d);
    }
}

// The transport buttons follow the first argument of setMediaPlayerControlsEnabled alone. Split,
// Previous and Next also need the second one, isBin, to be false.
TEST_F(PagesTest, TransportButtonsLeaveEntryCommandsToTheStoryboard)
{
    auto d = openWindow();
    auto& ui = *d->ui();
    const struct {
        bool enabled, isBin, loop;
    } rows[] = {{true, true, false}, {true, false, true}, {false, false, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.enabled << r.isBin << r.loop);
        // Loop playback is toggled, not set, and the window is shared by the rows. It is flipped
        // only where it differs from the row: the second and third rows both want it on, so
        // nothing is toggled between them.
        if (d->projectWindow().player().loopPlayback() != r.loop) d->projectWindow().player().toggleLoop();
        // The button is put into its checked look first, so that finding it unchecked later proves
        // the call reset it. It has to be checkable, or setChecked would do nothing.
        ui._nlePlayPauseButton->setCheckable(true);
        ui._nlePlayPauseButton->setChecked(true);
        d->projectWindow().player().setMediaPlayerControlsEnabled(r.enabled, r.isBin);
        for (QWidget* w : {ui._nlePlayPauseButton, ui._loopButton, ui._nleReverseSingleStepFrameButton,
                           ui._nleForwardSingleStepFrameButton, ui._nleFastReverseButton, ui._nleFastForwardButton,
                           ui._inButton, ui._outButton})
            EXPECT_EQ(w->isEnabled(), r.enabled) << w->objectName().toStdString();
        // For the rows in order this gives true and not true = false, true and not false = true,
        // and false. The middle row is the one case where these three are enabled.
        for (QWidget* w : {ui._nleSplitEntryButton, ui._nlePreviousButton, ui._nleNextButton})
            EXPECT_EQ(w->isEnabled(), r.enabled && !r.isBin) << w->objectName().toStdString();
        EXPECT_FALSE(ui._nlePlayPauseButton->isChecked()) << "shown paused";
        EXPECT_EQ(ui._loopButton->isChecked(), r.loop);
    }
}

// The numbers are MonitorState values. Request 1 is taken with a clip in hand, except from state
// 2, which stays. Requests 1 and 2 made from state 0 without a clip change nothing. Request 3 is
// taken with a clip or without one.
TEST_F(PagesTest, MonitorStateRequestsAreFiltered)
{
    const struct {
        int from;
        bool clip;
        int request;
        int expected;
    } rows[] = {
        {0, true, 1, 1},  {0, false, 1, 0}, {1, true, 1, 1}, {2, true, 1, 2}, {3, true, 1, 1},
        {0, false, 2, 0}, {3, true, 2, 2},  {3, true, 3, 3}, {2, false, 3, 3}, {1, true, 3, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << " + " << r.request << (r.clip ? " with a clip" : ""));
        auto d = openWindow();
        monitorAt(*d, MonitorState(r.from), r.clip);
        // The starting state is checked first, so a failure to reach it is not mistaken for a
        // wrongly filtered request.
        ASSERT_EQ(d->currentMonitorState(), MonitorState(r.from));
        d->projectWindow().editRoom().updateMonitorState(MonitorState(r.request));
        EXPECT_EQ(d->currentMonitorState(), MonitorState(r.expected));
        // The play button is looked at where the monitor really moves to state 3. From 1 with a
        // clip it ends up enabled, from 2 without a clip disabled.
        if (r.request == 3 && r.from != 3) {
            EXPECT_EQ(d->ui()->_nlePlayPauseButton->isEnabled(), r.clip) << "the storyboard plays with a clip at hand";
        }
    }
}

TEST_F(PagesTest, TrimButtonsFollowTheClipType)
{
    // In controls (button, text box, label), out controls (button, text box), out label.
    const struct {
        int type;  // 0: no clip
        bool in, out, outLabel;
        // The out label has its own starting value because most types leave it alone. Types 10, 15
        // and 1024 turn it from hidden to shown; the other rows expect it just as it was set. With
        // type 2, for example, the out button is hidden while the label stays visible.
        bool outLabelBefore;
    } rows[] = {
        {10, true, true, true, false},    {15, true, true, true, false},    {1024, true, true, true, false},
        {11, false, true, false, false},  {12, false, true, true, true},    {13, false, true, true, true},
        {16, false, true, false, false},  {17, false, true, false, false},  {2, false, false, false, true},
        {0, false, false, false, true},
    };
    // One window serves all the rows, so a control could look right merely because the row before
    // left it so. That is why the loop sets up the controls anew each time.
    auto d = openWindow();
    auto& ui = *d->ui();
    const std::vector<QWidget*> in = {ui._inButton, ui._inTextBox, ui._inLabel};
    const std::vector<QWidget*> out = {ui._outButton, ui._outTextBox};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        // Each control starts in the state it should leave.
        for (QWidget* w : in) w->setVisible(!r.in);
        // Starting from the opposite state means the update must really act: for type 11 the out
        // controls begin hidden and must be shown.
        for (QWidget* w : out) w->setVisible(!r.out);
        ui._outLabel->setVisible(r.outLabelBefore);
        // A clip of the type chosen in the edit bin, or the bin's row let go.
        if (r.type)
            editInEditRoom(*d, std::make_shared<TypedClip>(unsigned(r.type)));
        else
            ui._qbMovClipTable->clearSelection();
        ASSERT_EQ(bool(d->projectWindow().editRoom().editedItem()), r.type != 0);
        // The update is called outright, so the result does not depend on whether choosing a clip,
        // or letting it go, has already run it.
        d->projectWindow().editRoom().updateSourceTemporalButtonsState();
        for (QWidget* w : in) EXPECT_EQ(!hidden(w), r.in) << w->objectName().toStdString();
        for (QWidget* w : out) EXPECT_EQ(!hidden(w), r.out) << w->objectName().toStdString();
        EXPECT_EQ(!hidden(ui._outLabel), r.outLabel);
    }
}

TEST_F(PagesTest, AClipChosenInTheEditBinIsEditedWithTheSettingsOfItsKind)
{
    const struct {
        const char* name;
        std::function<std::shared_ptr<Clip>(qb::platform::Executor&)> make;
        // The table is named by a pointer to member, since the window it belongs to is opened
        // later, once for each row. The panel function is there for the same reason and is given
        // that row's document.
        QTableWidget* Ui::ZQSProjectDocument::*table;
        const void* (*panels)(ZQSController&);
        bool in;
    } rows[] = {
        {"codec clip with sound", [](auto& m) { return codecClip(m, true); }, &Ui::ZQSProjectDocument::_avSettingsTable,
         &PagesTest::audioVideoPanels, true},
        {"codec clip without sound", [](auto& m) { return codecClip(m, false); },
         &Ui::ZQSProjectDocument::_videoSettingsTable, &PagesTest::videoPanels, true},
        {"title", [](auto&) { return titleClip(); }, &Ui::ZQSProjectDocument::_titleSettingsTable,
         &PagesTest::titlePanels, false},
        {"music", [](auto&) { return musicClip(); }, &Ui::ZQSProjectDocument::_audioSettingsTable,
         &PagesTest::audioPanels, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto d = openWindow();
        auto& ui = *d->ui();
        // The edit room's trim bar, as the player makes it.
        SourceTemporalControl* bar = d->projectWindow().player().sourceTemporalControl();
        // The bar is asserted before use because its state is read through this pointer further
        // down.
        ASSERT_TRUE(bar);
        const auto clip = r.make(mainThread);
        ASSERT_TRUE(clip);
        // A title goes in first so that the clip under test sits in row 1 and not at the default
        // first place. In the title row the two are separate objects, so taking the wrong one
        // still fails the comparison of pointers.
        addToEditBin(*d, titleClip());
        addToEditBin(*d, clip);
        // The clip is chosen before the edit room is entered. The page switch must therefore pick
        // up a choice made earlier, without a new selection to tell it.
        chooseInEditBin(*d, 1);
        d->step2Click();
        pump();

        EXPECT_EQ(d->projectWindow().editRoom().editedItem(), clip);
        EXPECT_EQ(d->currentMonitorState(), MonitorState::EditBinClip);
        // The trim bar keeps the state as a plain number; for a clip of the edit bin it must read
        // 2.
        EXPECT_EQ(bar->monitorState(), 2);
        EXPECT_EQ(d->projectWindow().editRoom().clipSettings(), ui.*r.table);
        EXPECT_EQ(d->projectWindow().editRoom().shownPanels(), r.panels(*d));
        // All four tables are checked, not just the expected one, so a table left over from
        // another kind of clip is caught too.
        for (QTableWidget* t : {ui._videoSettingsTable, ui._avSettingsTable, ui._audioSettingsTable, ui._titleSettingsTable})
            EXPECT_EQ(!hidden(t), t == ui.*r.table) << t->objectName().toStdString();
        // A title has no In button but keeps its Out button, which is why only In varies by row.
        EXPECT_EQ(!hidden(ui._inButton), r.in);
        EXPECT_FALSE(hidden(ui._outButton));
        EXPECT_TRUE(ui._nlePlayPauseButton->isEnabled());
        EXPECT_FALSE(ui._nleNextButton->isEnabled()) << "an edit-bin clip has no neighbours";
        // The expected answer is worked out from the clip's own type: reset is offered for type
        // 1024 and refused for the other kinds.
        EXPECT_EQ(d->projectWindow().menuState().canResetALL(), clip->getType() == 1024);

        // Back to the storyboard: a clip in hand keeps the transport enabled.
        d->projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
        EXPECT_EQ(d->currentMonitorState(), MonitorState::Storyboard);
        // The same clip is still in hand and only the monitor state changed, yet Next goes from
        // disabled to enabled. This is the isBin rule of the transport buttons seen from the edit
        // room.
        EXPECT_TRUE(ui._nleNextButton->isEnabled());
    }
}

// The offer works once: it stands in a new document and is withdrawn by the first switch to the
// edit room, which opens the browser.
TEST_F(PagesTest, TheTemplateBrowserOpensOnTheFirstVisitOfTheEditRoomOnly)
{
    auto d = openWindow();
    ASSERT_TRUE(d->projectWindow().templates().offersTemplateBrowser()) << "a new document offers the templates";
    d->step2Click();
    ASSERT_TRUE(d->projectWindow().templates().templateBrowser());
    EXPECT_TRUE(d->projectWindow().templates().templateBrowser()->isVisible());
    EXPECT_FALSE(d->projectWindow().templates().offersTemplateBrowser());
    // The browser is closed before the second visit, otherwise it would still be visible from the
    // first. The object has to outlive its closing, as the last check reads it again.
    d->projectWindow().templates().templateBrowser()->reject();
    d->step1Click();
    d->step2Click();
    EXPECT_FALSE(d->projectWindow().templates().templateBrowser()->isVisible());
}

TEST_F(PagesTest, TheEditTutorialEndsAtSkipOrAtDoneAndGivesTheWindowBack)
{
    // The import tutorial is marked as seen beforehand, so the edit tutorial is the only one that
    // can come up.
    QSettings().setValue(ZQSController::kSeenImportTutorialKey, true);
    auto d = openWindow();
    QMainWindow* window = d->window();
    // The frame is set before the tutorial starts, because the tutorial moves the window and must
    // later restore exactly this rectangle.
    const QRect frame(100, 80, 1280, 800);
    window->setGeometry(frame);
    window->show();
    auto& ui = *d->ui();

    // Skip, at once: the tutorial ends, the window gets its frame back, the choice goes on.
    d->projectWindow().templates().loadTemplateIntoPlaylist(nullptr);
    // The sheet is looked up once. The second run further down is expected to show this same
    // dialog again, so the pointer is kept.
    auto* sheet = window->findChild<QDialog*>("_tutorialSheet");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->isVisible());
    QTest::mouseClick(ui._tutorialSkip, Qt::LeftButton);
    pump();
    EXPECT_FALSE(sheet->isVisible());
    // Skipping counts as having seen the tutorial, just as going through to the end would.
    EXPECT_TRUE(QSettings().value(ZQSController::kSeenEditTutorialKey).toBool());
    EXPECT_EQ(window->geometry(), frame);

    // Asked for again: Next leads on to Done, which ends it.
    QSettings().setValue(ZQSController::kSeenEditTutorialKey, false);
    // The tutorial comes up again because its seen mark was set back to false just above.
    d->projectWindow().templates().loadTemplateIntoPlaylist(nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(ui._tutorialNext->text(), "Next");
    QTest::mouseClick(ui._tutorialNext, Qt::LeftButton);
    // Next and Done are one button with a changing text. The first click moves on to the last step
    // and leaves the sheet open; the second click, on the same widget, closes it.
    EXPECT_EQ(ui._tutorialNext->text(), "Done");
    EXPECT_TRUE(sheet->isVisible());
    QTest::mouseClick(ui._tutorialNext, Qt::LeftButton);
    pump();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(window->geometry(), frame);
}

// The seen mark lives in the settings and not in the window, so it holds for a second project as
// well. It is written when the tutorial ends, not when it starts.
TEST_F(PagesTest, TheImportTutorialRunsOnceForTheUserAndGivesTheWindowBack)
{
    auto first = openWindow();
    QMainWindow* window = first->window();
    const QRect frame(100, 80, 1280, 800);
    window->setGeometry(frame);
    window->show();
    first->step1Click();  // returns when the window has moved into place

    auto* sheet = window->findChild<QDialog*>("_tutorialSheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(first->ui()->_tutorialImage->pixmap().isNull()) << "the script loaded its picture";
    // Centred on the window, at its top, no larger than before.
    const QRect moved = window->geometry();
    // One pixel is allowed because QRect::center() works in whole numbers. The frame has its
    // centre at (100 + 1379) / 2 = 739; a window of odd width cannot sit exactly on the middle of
    // an even one.
    EXPECT_LE(std::abs(moved.center().x() - frame.center().x()), 1);
    EXPECT_EQ(moved.top(), frame.top());
    EXPECT_LT(moved.height(), frame.height());
    EXPECT_LT(moved.width(), frame.width());
    // The tutorial is on screen but not finished, so the user does not count as having seen it
    // yet.
    EXPECT_FALSE(QSettings().value(ZQSController::kSeenImportTutorialKey).toBool());

    // The script's next step turns "Next" into the button that ends it.
    QTest::mouseClick(first->ui()->_tutorialNext, Qt::LeftButton);
    EXPECT_EQ(first->ui()->_tutorialNext->text(), "Done");
    EXPECT_TRUE(sheet->isVisible());
    QTest::mouseClick(first->ui()->_tutorialNext, Qt::LeftButton);
    pump();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(QSettings().value(ZQSController::kSeenImportTutorialKey).toBool());
    EXPECT_EQ(window->geometry(), frame);

    // Another project, another visit of the import page: no tutorial.
    auto second = openWindow();
    second->window()->show();
    second->step1Click();
    pump();
    // The sheet must not even have been made: findChild would find a hidden one too.
    EXPECT_FALSE(second->window()->findChild<QDialog*>("_tutorialSheet"));
    EXPECT_EQ(second->activePage(), Page::ImportAndConversion);
}

TEST_F(PagesTest, APresetChosenAppliesToTheCodecClipBeingEditedAndCanBeChosenAgain)
{
    auto d = openWindow();
    // The database controls are set up first, and then the preset selection and its model are
    // asserted before the test relies on them.
    d->projectWindow().databases().setUpDatabaseControls();
    QItemSelectionModel* selection = d->projectWindow().editRoom().presetSelection();
    ASSERT_TRUE(selection);
    EXPECT_EQ(d->ui()->presetCollectionView->selectionModel(), selection) << "the preset tiles choose through it";
    auto* presets = qobject_cast<qb::corrections::PresetListModel*>(selection->model());
    ASSERT_TRUE(presets);
    const auto preset = qb::corrections::PresetItem::make(
        std::string("Punchy"), qb::Dictionary{{"applyPrimaries", qb::Value(true)}, {"contrast", qb::Value(1.5)}});
    ASSERT_TRUE(preset);
    const int row = presets->addPreset(*preset);
    const QModelIndex index = presets->index(row);

    // No clip in hand: nothing happens and the choice stays.
    selection->select(index, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(selection->isSelected(index));
    EXPECT_FALSE(d->isDocumentEdited());
    // The choice is taken back by hand here. Selecting an index that is already selected changes
    // nothing, so no signal would go out and the next case would not run at all.
    selection->clearSelection();

    // A title in hand: nothing applies, the choice is cleared.
    editInEditRoom(*d, titleClip());
    selection->select(index, QItemSelectionModel::ClearAndSelect);
    // Clearing the choice is what makes the same preset selectable again, since the next click is
    // then a real change of the selection.
    EXPECT_FALSE(selection->hasSelection());
    EXPECT_FALSE(d->isDocumentEdited());

    // A codec clip: its corrections take the preset's, twice in a row.
    const auto clip = codecClip(mainThread, true);
    ASSERT_TRUE(clip);
    auto* codec = dynamic_cast<CodecClip*>(clip.get());
    editInEditRoom(*d, clip);
    // The contrast must differ from the preset's 1.5 beforehand, or the loop would prove nothing.
    // Comparing optionals lets a clip with no contrast value pass as well.
    ASSERT_NE(codec->valueForKey("contrast"), std::optional<qb::Value>(qb::Value(1.5)));
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        selection->select(index, QItemSelectionModel::ClearAndSelect);
        EXPECT_FALSE(selection->hasSelection());
        ASSERT_TRUE(codec->valueForKey("contrast"));
        EXPECT_DOUBLE_EQ(*codec->valueForKey("contrast")->toDouble(), 1.5);
        EXPECT_TRUE(d->isDocumentEdited());
        EXPECT_TRUE(d->autoPushingUndoState());
        // The contrast is put back to 1.0, so the second pass reaches 1.5 only if the preset is
        // truly applied again.
        ASSERT_EQ(codec->setValueForKey(qb::Value(1.0), "contrast"), qb::corrections::KeyStatus::ok);
    }
}

TEST_F(PagesTest, ATitleFontEditIsOneUndoStepOutsideTheEditBin)
{
    auto d = openWindow();
    d->setStoryboard(QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(1920, 1080, 1, 25, 48000, 1.0));
    ASSERT_TRUE(d->playList());
    // The storyboard is marked as changed by hand, which stands for an edit waiting to become an
    // undo step. The mark stays through the first visit to the font field and is used up by the
    // second.
    d->playList()->setPropertiesHaveChanged(true);

    // While the edit-bin clip is shown, the storyboard's change waits.
    editInEditRoom(*d, titleClip());
    ASSERT_EQ(d->currentMonitorState(), MonitorState::EditBinClip);
    d->projectWindow().editRoom().handleNleFontEnterFocus();
    // Entering the font field turns automatic undo steps off and leaving it turns them on again,
    // whichever clip the monitor shows.
    EXPECT_FALSE(d->autoPushingUndoState());
    d->projectWindow().editRoom().handleNleFontExitFocus();
    EXPECT_TRUE(d->autoPushingUndoState());
    // Leaving the field made no undo step although the storyboard is marked as changed, because
    // the monitor shows an edit-bin clip.
    EXPECT_FALSE(d->undoStack()->canUndo());

    bintest::showOnMonitor(*d, MonitorState::Storyboard);
    d->projectWindow().editRoom().handleNleFontEnterFocus();
    d->projectWindow().editRoom().handleNleFontExitFocus();
    // With the storyboard on the monitor, the same enter and leave turns the waiting change into
    // an undo step and clears the mark, so the change is not recorded twice.
    EXPECT_TRUE(d->undoStack()->canUndo());
    EXPECT_FALSE(d->playList()->propertiesHaveChanged());
}

// Every window hears a clip ask for its picture to be redrawn, and clips ask as they are read:
// the notice alone is no change of the project.
TEST_F(PagesTest, TheRefreshNoticeLeavesTheDocumentUnmarked)
{
    // The window is opened before the notice is posted, so that it is there to hear it. The notice
    // names no document.
    auto d = openWindow();
    EXPECT_FALSE(d->isDocumentEdited());
    qb::platform::NotificationCenter::defaultCenter().post(ZQSController::kRefreshNeededNotification);
    EXPECT_FALSE(d->isDocumentEdited());
}
// Entering the edit room with a music item chosen in the edit bin: its Audio panel is listed in
// the table shown, and its fields drive the item's gain and fades.
TEST_F(PagesTest, MusicChosenBeforeEnteringTheEditRoomShowsItsAudioPanelBoundToIt)
{
    auto d = openWindow();
    auto& ui = *d->ui();
    // The setting panels are loaded before the clip is chosen and the page switched, so that the
    // audio table has a panel to list.
    d->loadSettingPanelArrays();
    ASSERT_TRUE(d->projectWindow().player().sourceTemporalControl());
    // The concrete type is needed to read the gain and the fades back from the item itself, not
    // from the text fields.
    const auto music = std::dynamic_pointer_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio>(musicClip());
    ASSERT_TRUE(music);
    addToEditBin(*d, titleClip());
    addToEditBin(*d, music);
    chooseInEditBin(*d, 1);
    d->step2Click();
    pump();

    QTableWidget* table = ui._audioSettingsTable;
    ASSERT_FALSE(table->isHidden());
    ASSERT_EQ(table->rowCount(), 1) << "the Audio panel has no row";
    QWidget* cell = table->cellWidget(0, 0);
    ASSERT_TRUE(cell);
    // A missing field is reported without stopping here, because a fatal assertion cannot be used
    // in a function that returns a value. The loop below asserts all three fields before any of
    // them is read through.
    const auto field = [&](const char* name) {
        auto* f = cell->findChild<QLineEdit*>(name);
        EXPECT_TRUE(f) << name;
        return f;
    };
    for (const char* name : {"_fadeInText", "_fadeOutText", "_audioGainText"}) ASSERT_TRUE(field(name));
    EXPECT_EQ(field("_audioGainText")->text(), QStringLiteral("1.0")) << "the gain unchanged";

    const auto type = [&](const char* name, const QString& text) {
        QLineEdit* f = field(name);
        f->setText(text);
        // setText() does not send editingFinished, which otherwise comes when the user presses
        // Return or leaves the field. It is sent by hand so that the text reaches the item.
        emit f->editingFinished();
    };
    type("_audioGainText", QStringLiteral("0.5"));
    EXPECT_NEAR(music->_normalizedMasterGain(), 0.5, 1e-6);
    type("_fadeInText", QStringLiteral("1.5"));
    EXPECT_NEAR(music->_gainFadeInDurationSeconds(), 1.5, 1e-6);
    type("_fadeOutText", QStringLiteral("0.5"));
    EXPECT_NEAR(music->_gainFadeOutDurationSeconds(), 0.5, 1e-6);
}
// The title section opens as it was left: a stored "NO" keeps it closed (as a boolean, any
// non-empty text but "false" would read as open).
TEST_F(PagesTest, TheTitleSectionOpensAsItWasLeft)
{
    const QString key = QStringLiteral("StudioNleFontExpandableFraming");
    for (const bool open : {false, true}) {
        // The setting is stored before the window opens, since the section takes its state from it
        // when the panels are loaded.
        QSettings().setValue(key, open ? QStringLiteral("YES") : QStringLiteral("NO"));
        auto d = openWindow();
        d->loadSettingPanelArrays();
        ASSERT_EQ(d->projectWindow().editRoom().titlePanels().size(), 1u);
        EXPECT_EQ(d->projectWindow().editRoom().titlePanels().front()->expanded(), open);
        // Opening the section must leave the stored text as it was, and not rewrite it in another
        // form such as "true".
        EXPECT_EQ(QSettings().value(key).toString(), open ? "YES" : "NO");
    }
    // The key is removed so that a test run later does not find the "YES" of the last pass.
    QSettings().remove(key);
}
