// The edit room's editing commands: in and out points by item kind on real edit-bin items, the
// default title, clearing the storyboard, the reset of a clip's corrections, the undo states
// of drags and suspended panel series, the template lock and the split view's limits.

#include "app/document/tests/support/DocumentFixture.h"

#include "libs/corrections/testing/CorrectionsTestSupport.h"
#include "app/document/edit/EditRoomEditing.h"
#include "app/document/ZQSController.h"
#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/corrections/panels/StoryboardEntryPanels.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/utilities/ZV_NSSliderConstants.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "engine/media/QBMediaPlayerTextRenderer.h"
#include "facade/QBObjCMediaPlayerStringAttribute.h"
#include "platform/notify/NotificationCenter.h"
#include "ui_ZQSProjectDocument.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

using Clip = QBObjCMediaPlayerPlayListAssetEditingStoryboard;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using AudioClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using qb::document::TrimAction;
using qb::document::TrimFacts;

// ---- The rules, without a window

TEST(EditRoomTrimRules, InAndOutByItemKind)
{
    // One trim request and the plan expected for it. The rules work on plain facts, so these cases
    // need no clip and no window.
    struct Case {
        const char* what;
        bool in;
        TrimFacts facts;  // type, matching class, locked, in, out, play head
        TrimAction action;
        // Where the opposite point goes before the trim; empty when it stays. An empty value
        // differs from 0.0, which sends the in point to the start.
        std::optional<double> otherEndFirst;
        // How far both points move together when the clip is locked.
        double shift;
    };
    // A locked clip keeps its length: the in button shifts by 0.5 - 0.2 = 0.3 and the out button
    // by 0.5 - 0.6 = -0.1. A point that meets or passes its opposite sends that one to its own end
    // first. With the play head at 1.0 a codec clip toggles play, while audio is trimmed as usual.
    const Case cases[] = {
        {"codec in before out", true, {1024, true, false, 0.1, 0.8, 0.5}, TrimAction::InToPlayHead, {}, 0},
        {"codec in past out", true, {1024, true, false, 0.1, 0.5, 0.6}, TrimAction::InToPlayHead, 1.0, 0},
        {"codec in at out", true, {1024, true, false, 0.1, 0.5, 0.5}, TrimAction::InToPlayHead, 1.0, 0},
        {"codec in at the end", true, {1024, true, false, 0.1, 1.0, 1.0}, TrimAction::TogglePlay, {}, 0},
        {"locked codec in", true, {1024, true, true, 0.2, 0.6, 0.5}, TrimAction::ShiftWindow, {}, 0.3},
        {"locked codec out", false, {1024, true, true, 0.2, 0.6, 0.5}, TrimAction::ShiftWindow, {}, -0.1},
        {"codec out before in", false, {1024, true, false, 0.4, 0.8, 0.3}, TrimAction::OutToPlayHead, 0.0, 0},
        {"audio in past out", true, {15, true, false, 0.0, 0.3, 0.3}, TrimAction::InToPlayHead, 1.0, 0},
        {"audio in at the end", true, {15, true, false, 0.0, 1.0, 1.0}, TrimAction::InToPlayHead, 1.0, 0},
        {"audio out after in", false, {15, true, false, 0.2, 0.9, 0.5}, TrimAction::OutToPlayHead, {}, 0},
        {"audio out at in", false, {15, true, false, 0.5, 0.9, 0.5}, TrimAction::OutToPlayHead, 0.0, 0},
        {"plain video in", true, {10, true, false, 0, 1, 0.5}, TrimAction::None, {}, 0},
        {"plain video out", false, {10, true, false, 0, 1, 0.5}, TrimAction::None, {}, 0},
        {"title out", false, {12, true, false, 0, 1, 0.5}, TrimAction::DurationToPlayHead, {}, 0},
        {"title in", true, {12, true, false, 0, 1, 0.5}, TrimAction::None, {}, 0},
        {"transition out", false, {17, true, false, 0, 1, 0.5}, TrimAction::DurationToPlayHead, {}, 0},
        {"codec type of another class", true, {1024, false, false, 0, 1, 0.5}, TrimAction::None, {}, 0},
    };
    for (const Case& c : cases) {
        const auto plan = c.in ? qb::document::inPointPlan(c.facts) : qb::document::outPointPlan(c.facts);
        EXPECT_EQ(plan.action, c.action) << c.what;
        EXPECT_EQ(plan.otherEndFirst, c.otherEndFirst) << c.what;
        EXPECT_DOUBLE_EQ(plan.shift, c.shift) << c.what;
    }
}

TEST(EditRoomTrimRules, SplitViewLimits)
{
    struct Case {
        int divider, proposed, height, want;
    };
    // Divider 1 may go no lower than 21 above the bottom, 800 - 21 = 779, so 780 and 800 both come
    // back as 779. The other two dividers are held at 118 whatever is proposed here.
    const Case cases[] = {
        {0, 40, 800, 118},  {0, 500, 800, 118}, {1, 400, 800, 400}, {1, 779, 800, 779},
        {1, 780, 800, 779}, {1, 790, 800, 779}, {1, 800, 800, 779}, {2, 300, 800, 118},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qb::document::constrainEditSplitPosition(c.divider, c.proposed, c.height), c.want)
            << c.divider << " at " << c.proposed;
}

// ---- The commands on a document

class EditCommandsTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        qb::document::PlayerStatics::setFunctions([] { return 0; }, [] { return 0; });
        // Answers the edit room's questions without a dialog and records the message. 1 stands for
        // the default button and 0 for another one.
        qb::document::EditRoom::setEditQuestion([this](const QString& message, const QString&, const QString&, const QString&) {
            questions.push_back(message);
            return answerDefault ? 1 : 0;
        });
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture and is set through a static function, so it has
        // to go before the fixture does.
        qb::document::EditRoom::setEditQuestion({});
        qb::document::PlayerStatics::setFunctions({}, {});
        DocumentFixture::TearDown();
    }

    static Ui::ZQSProjectDocument& ui(ZQSController& d) { return *d.ui(); }

    // States behind the current one; walks the history back.
    static int undoDepth(ZQSController& d)
    {
        // Counting uses the history up: each step retrieves an older state, so afterwards the
        // document stands at its oldest one. Call this last in a test.
        QBMediaPlayerUndo& history = *d.undoStack();
        int n = 0;
        while (history.canUndo()) {
            history.retrieveUndoState();
            ++n;
        }
        return n;
    }

    // `clip` added to the edit bin and chosen there for editing.
    static void editInBin(ZQSController& d, std::shared_ptr<Clip> clip)
    {
        d.bins().addClip(std::move(clip));
        // The clip just added is the last entry, hence size() - 1.
        d.projectWindow().editRoom().editBinEntry(d.bins().editBinItems().size() - 1);
    }
    // The edit room shows `state`; states 1 and 2 need an item being edited.
    static void showMonitorState(ZQSController& d, MonitorState state)
    {
        // Nothing first: an edit-bin clip shown stays shown when asked for the edited item.
        d.projectWindow().editRoom().updateMonitorState(MonitorState::Nothing);
        d.projectWindow().editRoom().updateMonitorState(state);
        // A failure here returns from the helper only; the calling test carries on with the wrong
        // state shown.
        ASSERT_EQ(d.currentMonitorState(), state);
    }
    // The edit room showing `state` as a person gets there: the whole storyboard (3), its first
    // entry taken out for editing (1), or a clip chosen in the edit bin (2).
    static void editForMonitorState(ZQSController& d, MonitorState state)
    {
        // The storyboard state needs no preparation and passes both branches. The edited-item
        // state needs a storyboard already adopted, since its first entry is taken from there.
        if (state == MonitorState::EditBinClip) {
            editInBin(d, musicClip(10));
        } else if (state == MonitorState::EditedItem) {
            QBMediaPlayerPlayList* engine = nullptr;
            // Lends the engine object inside the facade, which visualAt needs to find the entry;
            // the document keeps ownership.
            ASSERT_EQ(d.playList()->getCPPObject(&engine), 0);
            d.projectWindow().editRoom().extractAssetEditingFulfillment(storyboard_test::visualAt(*engine, 0, 0), 10);
            ASSERT_TRUE(d.projectWindow().editRoom().editedItem());
        }
        showMonitorState(d, state);
    }

    static std::shared_ptr<Board> storyboard()
    {
        std::unique_ptr<storyboard_test::Storyboard> s(storyboard_test::Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        storyboard_test::appendPair(*s, 100, "/clips/C0.mov");
        // Ownership passes from the engine pointer to the board's wrapper and from there to the
        // shared pointer, so nothing is left to free here.
        return std::shared_ptr<Board>(Board::CreateWithCPPObject(s.release()).release());
    }

    // An edit-bin clip of a real codec movie of `frames` frames.
    std::shared_ptr<CodecClip> codecClip(unsigned frames)
    {
        ctest::ClipSpec spec;
        spec.frames = frames;
        // The file name is fixed, so a second clip made in the same test would be written to the
        // same path.
        const std::string path = (root.path() + "/Clip.mov").toStdString();
        EXPECT_TRUE(ctest::writeClip(path, spec));
        QBMediaPlayerPlayListEntryVisual* v =
            storyboard_test::Video::CreateFromFileInfo(path, storyboard_test::movie(frames), true, nullptr);
        QBObjCMediaPlayerPlayListEntryVisual entry(&v);
        std::shared_ptr<CodecClip> clip = CodecClip::CreateFromSourceBinAssetVideo(&entry, nullptr, mainThread);
        pump();
        return clip;
    }

    static std::shared_ptr<AudioClip> musicClip(unsigned frames)
    {
        QBMediaPlayerPlayListEntryAudible* m = QBMediaPlayerPlayListEntryAudibleStandaloneAudio::CreateFromFileInfo(
            storyboard_test::onDisk("/music/Song.mov"), {{48000, frames * 48000 / 25, 1}}, 0);
        QBObjCMediaPlayerPlayListEntryAudible entry(&m);
        return AudioClip::CreateFromSourceBinAssetAudio(&entry, 1920, 1080, 1, 25);
    }

    static unsigned inFrame(Clip& clip)
    {
        unsigned f = 0;
        EXPECT_EQ(clip.getFrameIndexPointIn(&f), 0);
        return f;
    }
    static unsigned outFrame(Clip& clip)
    {
        unsigned f = 0;
        EXPECT_EQ(clip.getFrameIndexPointOut(&f), 0);
        return f;
    }
    static unsigned playable(Clip& clip)
    {
        unsigned f = 0;
        EXPECT_EQ(clip.getTotalNumPlayableFrames(&f), 0);
        return f;
    }

    // The messages asked so far, in order; a test clears them when it counts per case.
    std::vector<QString> questions;
    // Whether the default button is pressed. What that means depends on the question: it goes
    // ahead with clearing the storyboard, but cancels a reset.
    bool answerDefault = true;
};

TEST_F(EditCommandsTest, InAndOutPointsTrimRealItems)
{
    ZQSController d;
    std::shared_ptr<Clip> codec = codecClip(50);
    ASSERT_TRUE(codec);
    editInBin(d, codec);
    // Sets the play head and reads it back, so a clip that rounded or refused the position fails
    // here and not in a trim check further on.
    auto at = [](Clip& clip, double p) {
        ASSERT_EQ(clip.setNormalizedPlayHeadLocation(p), 0);
        double read = -1;
        clip.getNormalizedPlayHeadLocation(&read);
        ASSERT_DOUBLE_EQ(read, p);
    };
    // Starts from -1, outside the 0 to 1 range, so a getter that writes nothing cannot look like a
    // real point.
    auto points = [](Clip& clip) {
        double in = -1, out = -1;
        clip.getNormalizedPointIn(&in);
        clip.getNormalizedPointOut(&out);
        return std::pair(in, out);
    };
    // A clip's points name the frames shown at the play head: of its 50 frames, 10 at 0.2 and 30
    // at 0.6.
    const auto frames = [&](Clip& clip) { return std::pair(inFrame(clip), outFrame(clip)); };
    // The item is still untrimmed, with its out point behind the play head, so the first press
    // moves only the in point.
    at(*codec, 0.2);
    d.projectWindow().editRoom().inButtonHit();
    at(*codec, 0.6);
    d.projectWindow().editRoom().outButtonHit();
    EXPECT_EQ(frames(*codec), std::pair(10u, 30u));
    // The in point past the out point: the out point goes to the end (its last frame) first.
    at(*codec, 0.8);
    d.projectWindow().editRoom().inButtonHit();
    // Position 0.8 is frame 40, beyond the out point at 30, so the out point moves to 49, the last
    // of the 50 frames, counted from 0.
    EXPECT_EQ(frames(*codec), std::pair(40u, 49u));

    // The play head at the very end: the in button is the play button.
    QSignalSpy played(ui(d)._nlePlayPauseButton, &QPushButton::clicked);
    at(*codec, 1.0);
    d.projectWindow().editRoom().inButtonHit();
    EXPECT_EQ(played.count(), 1);
    EXPECT_EQ(frames(*codec), std::pair(40u, 49u));

    // Music: the out point before the in point moves the in point to the start first; the
    // in point at the end is a trim like any other.
    std::shared_ptr<Clip> music = musicClip(100);
    ASSERT_TRUE(music);
    editInBin(d, music);
    // The in point first goes to 0.4. The out press at 0.1 then lies before it, so the in point
    // returns to 0.0 and the out point takes 0.1.
    at(*music, 0.4);
    d.projectWindow().editRoom().inButtonHit();
    at(*music, 0.1);
    d.projectWindow().editRoom().outButtonHit();
    EXPECT_EQ(points(*music), std::pair(0.0, 0.1));

    // Without an edited item nothing happens.
    d.projectWindow().editRoom().releaseEditedBinItem();
    d.projectWindow().editRoom().inButtonHit();
    d.projectWindow().editRoom().outButtonHit();
    EXPECT_EQ(points(*music), std::pair(0.0, 0.1));
}

TEST_F(EditCommandsTest, CorrectionPanelsFollowTheCodecClipEditedAndLetItGo)
{
    const auto document = std::make_unique<ZQSController>();
    Ui::ZQSProjectDocument* ui = document->ui();
    document->loadSettingPanelArrays();
    std::unique_ptr<storyboard_test::Storyboard> engine(storyboard_test::Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    storyboard_test::appendPair(*engine, 40, "/clips/A.mov");
    // The adoption below takes the engine over, so this plain pointer is what visualAt uses to
    // find the entry afterwards.
    storyboard_test::Storyboard* s = engine.get();
    document->setMainThreadExecutor(&mainThread);
    ASSERT_EQ(document->adoptPlayList(QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(engine.release())), 0);

    // The storyboard's movie is of our codec: its clip is edited as a codec clip.
    document->projectWindow().editRoom().extractAssetEditingFulfillment(storyboard_test::visualAt(*s, 0, 0), 10);
    auto* codec = dynamic_cast<CodecClip*>(document->projectWindow().editRoom().editedItem().get());
    ASSERT_TRUE(codec);
    // Either answer is accepted: a clip with sound uses the combined table and its panels, a
    // silent one the video table. In both cases just one of the four tables may show.
    const bool withAudio = codec->_audioDataFormat() != 0;
    QTableWidget* shown = withAudio ? ui->_avSettingsTable : ui->_videoSettingsTable;
    for (QTableWidget* table : {ui->_videoSettingsTable, ui->_avSettingsTable, ui->_audioSettingsTable, ui->_titleSettingsTable})
        EXPECT_EQ(table->isHidden(), table != shown) << table->objectName().toStdString();
    EXPECT_FALSE(ui->_splitSlider->isHidden());
    // A reference to the edit room's own list, not a copy, so the loop after the release sees the
    // same panels and their current content.
    const auto& panels = withAudio ? document->projectWindow().editRoom().audioVideoPanels() : document->projectWindow().editRoom().videoPanels();
    ASSERT_FALSE(panels.empty());
    for (const auto& panel : panels) EXPECT_NE(panel->content(), nullptr) << panel->nibName().toStdString();
    ASSERT_TRUE(document->projectWindow().editRoom().lookPanel());
    EXPECT_NE(document->projectWindow().editRoom().lookPanel()->content(), nullptr);

    // Nothing edited: the panels let go of the clip before it goes.
    document->projectWindow().editRoom().releaseAssetEditingPlayListFulfillment();
    ASSERT_FALSE(document->projectWindow().editRoom().editedItem());
    // A panel that still held its content would point at a clip that is no longer being edited.
    for (const auto& panel : panels) EXPECT_EQ(panel->content(), nullptr) << panel->nibName().toStdString();
    EXPECT_EQ(document->projectWindow().editRoom().lookPanel()->content(), nullptr);
    for (QTableWidget* table : {ui->_videoSettingsTable, ui->_avSettingsTable, ui->_audioSettingsTable, ui->_titleSettingsTable})
        EXPECT_TRUE(table->isHidden());
}

TEST_F(EditCommandsTest, DefaultTitleLandsInTheEditBin)
{
    ZQSController d;
    d.projectWindow().editRoom().createDefaultTitle();
    ASSERT_EQ(d.bins().editBinItems().size(), 1u);
    auto* title = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle*>(
        d.bins().editBinItems().front().get());
    ASSERT_TRUE(title);
    // Without the face itself, the closest installed one stands in and its name is stored.
    const auto name = qb::document::EditRoom::postscriptNameForFont("arial black", 72);
    ASSERT_TRUE(name);
    EXPECT_EQ(title->_OSSpecificFontToken(), name->toStdString());
    // An empty family name has no match at all, so no other font stands in for it.
    EXPECT_FALSE(qb::document::EditRoom::postscriptNameForFont(QString(), 72));

    // Its letters, drawn where the player and the export draw them, lie inside the title-safe
    // area of its 1920x1080 picture: a tenth of the width and height in from each edge.
    double x = -1, y = -1;
    ASSERT_EQ(title->getOrigin(&x, &y), 0);
    std::unique_ptr<QBObjCMediaPlayerStringAttribute> style;
    ASSERT_EQ(title->getStringAttribute(&style), 0);
    // Borrowed from style, which has to stay in scope for as long as attribute is used.
    QBMediaPlayerStringAttribute* attribute = nullptr;
    ASSERT_TRUE(style && style->getCPPObject(&attribute) == 0 && attribute);
    QBMediaPlayerTextRenderer text(attribute->AtRes(QBMediaPlayerEnums::ResolutionFull));
    int penX = 0, penY = 0, left = 0, top = 0, right = 0, bottom = 0;
    // Gives the offset from the title's origin to the pen position; the ink is then measured at
    // origin plus pen, in picture coordinates.
    ASSERT_EQ(text.ComputeBoundingBox("Title", nullptr, nullptr, nullptr, nullptr, &penX, &penY, nullptr, nullptr), 0u);
    ASSERT_EQ(text.InkBounds("Title", int(x) + penX, int(y) + penY, &left, &top, &right, &bottom), 0u);
    // Without this an empty box somewhere in the middle would satisfy the four limits below.
    ASSERT_LT(left, right) << "the title draws something";
    // A tenth of 1920 is 192 and a tenth of 1080 is 108, so the letters must lie between 192 and
    // 1728 across and between 108 and 972 down.
    EXPECT_GE(left, 192);
    EXPECT_GE(top, 108);
    EXPECT_LE(right, 1920 - 192);
    EXPECT_LE(bottom, 1080 - 108);
}

TEST_F(EditCommandsTest, ClearAsksThenStopsAndEmptiesWithoutAnUndoState)
{
    ZQSController d;
    d.projectWindow().openPage(Page::EditRoom);
    ASSERT_EQ(d.adoptPlayList(storyboard()), 0);
    showMonitorState(d, MonitorState::Storyboard);
    // Template, description, export button and play button are all put into a state that clearing
    // has to undo, so none of the later checks passes by default.
    d.projectWindow().templates().setTemplateReference({{"TemplateName", "Surf"}});
    ui(d)._templateDescription->setText("Surf");
    d.projectWindow().showExportButtonIfAppropriate();
    ASSERT_TRUE(ui(d)._step3->isEnabled());
    // A button that is not checkable ignores setChecked, and the later check for a stopped player
    // would then prove nothing.
    ui(d)._nlePlayPauseButton->setCheckable(true);
    ui(d)._nlePlayPauseButton->setChecked(true);

    // The refusal comes first: the question is asked, and the storyboard has to survive it.
    answerDefault = false;
    d.projectWindow().editRoom().promptToClearPlaylist();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.front(), "Are you sure you want to clear your storyboard?");
    EXPECT_TRUE(d.playList());

    answerDefault = true;
    d.projectWindow().editRoom().promptToClearPlaylist();
    EXPECT_FALSE(d.playList());
    EXPECT_FALSE(ui(d)._nlePlayPauseButton->isChecked());
    EXPECT_FALSE(ui(d)._step3->isEnabled());
    EXPECT_TRUE(d.projectWindow().templates().templateReference().isEmpty());
    EXPECT_TRUE(ui(d)._templateDescription->text().isEmpty());
    EXPECT_TRUE(d.isDocumentEdited());
    // Clearing marks the document as edited but leaves no step to go back to.
    EXPECT_EQ(undoDepth(d), 0);

    // Nothing left to clear: no question.
    d.projectWindow().editRoom().promptToClearPlaylist();
    // Still the two questions from above, so the third call returned without asking.
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(EditCommandsTest, ResetAllAsksUnlessTheWholeStoryboardIsShown)
{
    ZQSController d;
    d.projectWindow().openPage(Page::EditRoom);
    std::shared_ptr<CodecClip> clip = codecClip(5);
    ASSERT_TRUE(clip && clip->metadataStateParser());
    editInBin(d, clip);
    auto flipped = [&] {
        // A missing value, or one that is not a boolean, counts as not flipped.
        const qb::Value v = clip->valueForKey("flipHorizontal").value_or(qb::Value(false));
        return v.boolean() && *v.boolean();
    };
    auto flip = [&] { clip->setValueForKey(qb::Value(true), "flipHorizontal"); };
    flip();
    ASSERT_TRUE(flipped());

    struct Case {
        int monitorState;
        bool answerOK;
        bool asked;
        bool reset;
    };
    // States 2 and 1 ask, and the answer decides. In state 3 the answer is set to cancel, yet the
    // reset goes through, because no question is put.
    const Case cases[] = {{2, false, true, false}, {2, true, true, true}, {1, true, true, true}, {3, false, false, true}};
    for (const Case& c : cases) {
        // Set again for each case, since a reset in the previous one has cleared it.
        flip();
        questions.clear();
        showMonitorState(d, MonitorState(c.monitorState));
        // The reset question's default button is "Cancel".
        answerDefault = !c.answerOK;
        EXPECT_EQ(d.projectWindow().editRoom().resetALLToolPanelValuesToDefaults(true), c.reset) << c.monitorState;
        EXPECT_EQ(questions.size(), c.asked ? 1u : 0u) << c.monitorState;
        if (c.asked) {
            EXPECT_EQ(questions.front(), "Are you sure you want to reset all values for this clip?");
        }
        EXPECT_EQ(flipped(), !c.reset) << c.monitorState;
        // Must hold after a refusal as well: whichever way the call ends, automatic undo states
        // are on again.
        EXPECT_TRUE(d.autoPushingUndoState());
    }

    // The reset button follows the edited item.
    d.projectWindow().editRoom().enableResetALLButtonIfAppropriate();
    EXPECT_TRUE(ui(d)._resetAllButton->isEnabled());
    d.projectWindow().editRoom().releaseEditedBinItem();
    // Passes false this time and has no item to work on, so the call reports that nothing was
    // reset.
    EXPECT_FALSE(d.projectWindow().editRoom().resetALLToolPanelValuesToDefaults(false));
    d.projectWindow().editRoom().enableResetALLButtonIfAppropriate();
    EXPECT_FALSE(ui(d)._resetAllButton->isEnabled());
}

TEST_F(EditCommandsTest, WhiteBalancePickArmsThePlayerClick)
{
    ZQSController d;
    QPushButton pick;
    // A loose button that is not part of the form. The controller is given nothing but this
    // button, so the tag is what tells it which command is meant.
    qb::panels::setButtonTag(&pick, qb::panels::makeTag(3, 14));
    d.buttonPressed(&pick);
    EXPECT_FALSE(d.projectWindow().player().clickPicksWhiteBalance());  // nothing without an edited item
    editInBin(d, musicClip(10));
    d.buttonPressed(&pick);
    EXPECT_TRUE(d.projectWindow().player().clickPicksWhiteBalance());
}

TEST_F(EditCommandsTest, OneDragOrSuspendedSeriesIsOneUndoState)
{
    // Posted through the shared centre without a sender. Each pass of the loop destroys its
    // document before the next one is made, so an earlier document cannot react.
    auto post = [](const char* name) { qb::platform::NotificationCenter::defaultCenter().post(name, nullptr); };
    struct Case {
        const char* what;
        int monitorState;
        const char* begin;
        const char* end;
        int pushes;
    };
    // The three changes below fold into a single state for the storyboard and for an entry taken
    // out of it. The same drag on an edit-bin clip adds none.
    const Case cases[] = {
        {"slider run", 3, qb::kZV_NSSliderNotifications_MouseDown, qb::kZV_NSSliderNotifications_MouseUp, 1},
        {"slider run on an edit-bin clip", 2, qb::kZV_NSSliderNotifications_MouseDown,
         qb::kZV_NSSliderNotifications_MouseUp, 0},
        {"suspended panel series", 1, qb::panels::kZV_Notification_SuspendAutoPushingUndoState,
         "com.zorvi.quorbeamStudio.ZV_ResumeAutoPushingUndoState", 1},
    };
    for (const Case& c : cases) {
        // A new document for each case, so the depth counted at the end holds only what that case
        // pushed.
        ZQSController d;
        d.setMainThreadExecutor(&mainThread);
        ASSERT_EQ(d.adoptPlayList(storyboard()), 0);
        editForMonitorState(d, MonitorState(c.monitorState));
        post(c.begin);
        EXPECT_FALSE(d.autoPushingUndoState()) << c.what;
        // Three changes stand for the many a drag makes. Pushing is off meanwhile, so one state at
        // the end has to cover them all.
        for (int change = 0; change < 3; ++change) d.playList()->setPropertiesHaveChanged(true);
        post(c.end);
        EXPECT_TRUE(d.autoPushingUndoState()) << c.what;
        // Comes last because the count walks the history back.
        EXPECT_EQ(undoDepth(d), c.pushes) << c.what;
    }
    // A slider run that changed nothing pushes nothing.
    ZQSController d;
    ASSERT_EQ(d.adoptPlayList(storyboard()), 0);
    showMonitorState(d, MonitorState::Storyboard);
    // No change is reported between press and release, so the release alone must not push a state.
    post(qb::kZV_NSSliderNotifications_MouseDown);
    post(qb::kZV_NSSliderNotifications_MouseUp);
    EXPECT_EQ(undoDepth(d), 0);
}

TEST_F(EditCommandsTest, TemplateLockTogglesTheStoryboardsLock)
{
    ZQSController d;
    QCheckBox lock;
    d.projectWindow().templates().templateLockSelected(&lock);  // no storyboard: only the flag
    EXPECT_TRUE(d.projectWindow().templates().templateLocked());
    EXPECT_TRUE(lock.isChecked());
    // Each call flips the flag, so this one returns it to off. The call after the adoption is then
    // a lock, and the last one an unlock.
    d.projectWindow().templates().templateLockSelected(&lock);
    ASSERT_EQ(d.adoptPlayList(storyboard()), 0);
    d.projectWindow().templates().templateLockSelected(&lock);
    EXPECT_TRUE(d.playList()->isTemplateLocked());
    // The box is never clicked here, so its tick has to be set by the method itself.
    EXPECT_TRUE(lock.isChecked());
    d.projectWindow().templates().templateLockSelected(&lock);
    EXPECT_FALSE(d.playList()->isTemplateLocked());
    EXPECT_FALSE(lock.isChecked());
}

TEST_F(EditCommandsTest, OutletsAreTheFormsWidgets)
{
    ZQSController d;
    struct Case {
        const char* property;
        QWidget* widget;
    };
    // Names checked one by one against their widgets, some of which go by quite different names in
    // the form: timelineReverseButton is _previousFrame.
    const Case cases[] = {
        {"nleGradientWindow", ui(d)._nleGradientWindow},
        {"inButtonTextBox", ui(d)._inTextBox},
        {"timelineTrimPointsLabel", ui(d)._timelineTrimPointsLabel},
        {"timelineReverseButton", ui(d)._previousFrame},
        {"timelineForwardButton", ui(d)._nextFrame},
        {"timelineFullScreenButton", ui(d)._timelineFullScreenButton},
        {"timelineSetInButton", ui(d)._setInPoint},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.widget) << c.property;
        // A property that does not exist, or holds another type, converts to a null pointer and so
        // fails the comparison.
        EXPECT_EQ(d.property(c.property).value<QWidget*>(), c.widget) << c.property;
    }
    // Every outlet of the form is readable by its name, each a widget of its own in the window.
    const char* const outlets[] = {
        "nleGradientWindow", "inButton", "outButton", "nlePreviousButton", "nleNextButton",
        "nleSplitEntryButton", "nleForwardSingleStepFrameButton", "nleReverseSingleStepFrameButton",
        "nlePlayPauseButton", "nleFastForwardButton", "nleFastReverseButton", "inButtonTextBox",
        "outButtonTextBox", "nleCurrentPlayHeadTextBox", "timelineSlider", "timelineSliderStartTimeLabel",
        "timelineTrimPointsLabel", "timelineTrimPointInLabel", "timelineTrimPointOutLabel", "timelineSetInButton",
        "timelineSetOutButton", "timelinePlayPauseButton", "timelineReverseButton", "timelineForwardButton",
        "timelineVolumeSlider", "timelineVolumeUpButton", "timelineVolumeDownButton", "timelineFullScreenButton"};
    // Collects the widgets met so far; an insert that finds its widget already there means two
    // outlets share one.
    std::set<QWidget*> seen;
    for (const char* name : outlets) {
        auto* widget = d.property(name).value<QWidget*>();
        ASSERT_TRUE(widget) << name;
        // Guards against an outlet that points to a widget outside the document's window.
        EXPECT_EQ(widget->window(), d.window()) << name;
        EXPECT_TRUE(seen.insert(widget).second) << name;
    }
    // The storyboard view and the trim bar are the player's, made when the edit room first needs them.
    EXPECT_EQ(d.property("UIControlView").value<QWidget*>(), d.projectWindow().player().storyboardView());
    EXPECT_EQ(d.property("nleSourceTemporalControlOut").value<QWidget*>(), d.projectWindow().player().trimBar());
}
