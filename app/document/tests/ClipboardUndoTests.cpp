// The Edit commands of the project window: the edit bin's clipboard item read back and other
// programs' bytes refused, copy and paste of edit-bin clips through the clipboard, and undo and
// redo of the storyboard.
#include "app/document/tests/support/EditRoomChoices.h"
#include "app/document/tests/support/DocumentFixture.h"

#include "app/corrections/dialogs/specialCutPasteFilter.h"
#include "libs/corrections/testing/CorrectionsTestSupport.h"
#include "app/document/bins/EditBinClipboard.h"
#include "app/document/UndoStepNames.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "libs/common/ValuePlist.h"
#include "libs/metadata/MetadataTupleStream.h"
#include "engine/foundation/QBMediaPlayerData.h"
#include "ui_ZQSProjectDocument.h"

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace qb::document;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using VideoClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

namespace {

// Encodes an array of whatever length and element types under the edit bin's key, so the tests
// below can build bytes that the typed EditBinClipboardItem could not express.
std::string pairData(qb::Array pair)
{
    return qb::facade::pasteboardData(pair, kEditBinDropDataType).value();
}

}  // namespace
TEST(EditBinClipboard, ItemRoundTripsAndHostileShapesAreRefused)
{
    // The settings are encoded to data first and only then put in the item, so reading them back
    // takes two steps: the item from the clipboard bytes, then the dictionary from its metadata.
    const qb::Value settings(qb::Dictionary{{"MainEye", qb::Dictionary{{"EXPO", 0.5}}}});
    EditBinClipboardItem item{editBinSettingsData(settings).value(), qb::Array{qb::Value(qb::Array{qb::Value("x")})}};
    const std::optional<EditBinClipboardItem> back = editBinClipboardItemFromData(editBinClipboardData(item).value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->primaryArray, item.primaryArray);
    EXPECT_EQ(editBinSettings(back->metadata), settings);

    // Data and an array are the kinds expected in the two places. The cases reuse these
    // well-formed values, so a row is wrong only in the way its label says.
    const qb::Value data(qb::Data{}), clips(qb::Array{});
    // The reason is a piece of text that the reader's error message must contain. An empty reason
    // matches whatever the message is, because find() of an empty string gives 0 and not npos.
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // The last row begins with the signature of a binary property list but has no valid body, so a
    // look at the signature alone would let it through. The XML row holds the right key and values
    // and is refused for its form only.
    const Case cases[] = {
        {"one item", pairData({data}), "Either metaData or primaryArray were not encoded"},
        {"empty", pairData({}), "Count: 0"},
        {"three items", pairData({data, clips, clips}), "More than just metaData"},
        {"settings not data", pairData({qb::Value("text"), clips}), "not data"},
        {"clips not an array", pairData({data, qb::Value(qb::Dictionary{})}), "not an array"},
        {"a clip not an array", pairData({data, qb::Value(qb::Array{qb::Value(7)})}), "representation"},
        {"wrong key", qb::facade::pasteboardData({data, clips}, "other").value(), "no array"},
        {"XML form", qb::valueToPlist(qb::Value(qb::Dictionary{{kEditBinDropDataType, qb::Array{data, clips}}})).value(),
         "not a binary"},
        {"garbage", "bplist00 and nothing else", ""},
    };
    for (const Case& c : cases) {
        // The message starts empty for each case, so the text left by an earlier refusal cannot
        // satisfy the check of a later one.
        std::string error;
        EXPECT_FALSE(editBinClipboardItemFromData(c.bytes, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(EditBinClipboard, SettingsMustBeADictionary)
{
    // Turns raw text into data without the settings encoder, which makes it possible to offer a
    // property list that breaks off in the middle.
    const auto bytes = [](std::string s) { return qb::Data(s.begin(), s.end()); };
    EXPECT_FALSE(editBinSettings({}));
    EXPECT_FALSE(editBinSettings(bytes("<plist><dict>")));
    // An array is encoded properly here, so it is the kind of the root value that is refused. The
    // next line shows that an empty dictionary is still valid settings, unlike the empty data
    // refused above.
    EXPECT_FALSE(editBinSettings(editBinSettingsData(qb::Value(qb::Array{})).value()));
    EXPECT_TRUE(editBinSettings(editBinSettingsData(qb::Value(qb::Dictionary{})).value()));
}

TEST(EditBinClipboard, PlayHeadKeepsItsTimeAcrossARateChange)
{
    // A frame lasts rate / scale seconds, so the wanted frame is frame * r0 / s0 * s1 / r1,
    // rounded to the nearest and then kept below the frame count. For 100 at 1/25 going to 1/50
    // that is 4 s * 50 = 200.
    struct Case {
        unsigned frame, r0, s0, r1, s1, frames, want;
    };
    // In the last row the two rates both come to one frame per second, so the frame must come back
    // unchanged. On the way 4000000000 * 0xFFFFFFFF is about 1.7e19, which is more than a signed
    // 64-bit number holds. Its frame count of 0 keeps the clamp out of the result.
    const Case cases[] = {
        {100, 1, 25, 1, 50, 1000, 200},         // 4 s at 25 → 50 fps
        {100, 1, 25, 1001, 30000, 1000, 120},   // 4 s at 29.97: 119.88 → 120
        {101, 1, 50, 1, 25, 1000, 51},          // 2.02 s: 50.5 rounds up
        {100, 1, 25, 1, 50, 150, 149},          // past the end: the last frame
        {100, 1, 25, 1, 50, 0, 200},            // no frames: not clamped
        {100, 1, 25, 1, 25, 50, 49},            // same grid, still kept inside
        {100, 1, 0, 1, 50, 1000, 100},          // no scale before: unchanged
        {100, 1, 25, 0, 50, 1000, 100},         // no rate after: unchanged
        {4000000000u, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 4000000000u},  // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(playHeadAtSameTime(c.frame, c.r0, c.s0, c.r1, c.s1, c.frames), c.want)
            << c.frame << " " << c.r0 << "/" << c.s0 << " → " << c.r1 << "/" << c.s1;
}

namespace {

// Holds what the clipboard and undo tests share: builders for storyboards and codec clips, readers
// for the state a command leaves behind, and direct access to the clipboard in the edit bin's own
// format. GoogleTest builds a new fixture for each test, so no undo history carries over inside
// the document.
class ClipboardUndoTest : public DocumentFixture {
protected:
    // A storyboard of `clips` clips of 100 frames at 25 frames per second.
    static std::shared_ptr<Board> storyboard(int clips)
    {
        std::unique_ptr<storyboard_test::Storyboard> s(storyboard_test::Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        for (int i = 0; i < clips; ++i) storyboard_test::appendPair(*s, 100, "/clips/C" + std::to_string(i) + ".mov");
        // release() ends the unique_ptr's ownership, so the engine object is not deleted when this
        // function returns and the wrapper can go on using it.
        return Board::CreateWithCPPObject(s.release());
    }
    // Asks the document's present storyboard each time, so it may be called again after undo or
    // redo has changed it. A failing engine call is recorded as a test failure, but the test goes
    // on with the number it got.
    unsigned frames() const
    {
        unsigned n = 0;
        EXPECT_EQ(document.playList()->getTotalNumPlayableFrames(&n), 0);
        return n;
    }
    unsigned playHead()
    {
        unsigned p = 0;
        EXPECT_EQ(document.playList()->getFrameIndexPlayHeadLocation(&p), 0);
        return p;
    }

    // An edit-bin clip of a codec movie with its corrections in the colour database.
    std::shared_ptr<CodecClip> codecClip(const std::string& name, std::uint8_t guidByte)
    {
        // The tests that make several clips give each one a different guidByte. The movie's path
        // lies under the fixture's root folder.
        return bintest::codecClip((root.path() + "/" + QString::fromStdString(name)).toStdString(), guidByte, mainThread);
    }
    // Reads the main set's EXPS tag from the clip's current metadata. A missing set, a missing tag
    // and a value that is not a number all read as 0, so tests paste a value other than 0 to tell
    // a change from no change.
    static double exposure(CodecClip& clip)
    {
        const auto set = clip.metadataStateParser()->currentMetadata();
        if (!set.mainEye) return 0;
        const auto found = set.mainEye->find("EXPS");
        return found == set.mainEye->end() ? 0 : found->second.toDouble().value_or(0);
    }
    static void setExposure(CodecClip& clip, double value)
    {
        // Only the main set with its one tag is filled in, and it is merged into the clip's
        // metadata.
        qb::corrections::EyeMetadataSet set;
        set.mainEye = qb::Dictionary{{"EXPS", qb::Value(value)}};
        clip.metadataStateParser()->mergeMetadata(set);
    }

    // The edit bin holds `clips`, the table shows them and `rows` are selected with the focus on it.
    void fillEditBin(const std::vector<std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>>& clips,
                     const std::vector<int>& rows)
    {
        // The clips go in before the rows are selected, since the rows have to exist first. The
        // focus comes last, after the window is shown, because Copy picks its source by the widget
        // that has the focus.
        for (const auto& clip : clips) document.bins().addClip(clip);
        QTableWidget* table = document.ui()->_qbMovClipTable;
        bintest::selectRows(table, rows);
        document.window()->show();
        table->setFocus();
    }
    // The edit bin's item now on the clipboard.
    static std::optional<EditBinClipboardItem> clipboardItem()
    {
        // The byte array must have a name: the string view below points into its memory, which a
        // temporary would free before the reader had run.
        const QByteArray bytes = QGuiApplication::clipboard()->mimeData()->data(kEditBinDropDataMimeType);
        return editBinClipboardItemFromData(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    static void putOnClipboard(const std::string& bytes)
    {
        // setMimeData() hands the object over to the clipboard, so it is not deleted here. The
        // bytes are passed with their length because binary data can contain zeros, where a plain
        // C string would end.
        auto* mime = new QMimeData;
        mime->setData(kEditBinDropDataMimeType, QByteArray(bytes.data(), qsizetype(bytes.size())));
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    ZQSController document;
};

}  // namespace

// The rate line under the storyboard follows the rate that Undo and Redo bring back.
TEST_F(ClipboardUndoTest, UndoAndRedoAcrossARateChangeKeepThePlayHeadAtTheSameTimeAndTellTheRate)
{
    const QLabel* rateLine = document.ui()->_storyboardRateLabel;
    // The reference is bound before a storyboard is set and read again after it is replaced. This
    // works as long as playList() gives the document's own pointer and not a copy of it.
    const auto& board = document.playList();
    document.setStoryboard(storyboard(3));
    // Puts the 25 fps storyboard in the history before the re-timed one replaces it, so that the
    // first undo has this state to go back to.
    document.pushUndoStateForcingPush(true);
    // The storyboard is re-timed to 50 frames per second, the play head at 4 s.
    document.setStoryboard(Board::CreateWithStoryboard(board.get(), 1920, 1080, 1, 50, 48000, 1.0));
    ASSERT_TRUE(board);
    ASSERT_EQ(board->setFrameIndexPlayHeadLocation(200), 0);
    document.pushUndoStateForcingPush(true);

    // The play head stands at 200 / 50 = 4 s. Undo brings back the 25 fps grid, where 4 s is frame
    // 100, and redo turns that into 200 again.
    document.undo(nullptr);
    unsigned rate = 0, scale = 0;
    ASSERT_EQ(board->getPlayRateAndPlayScale(&rate, &scale), 0);
    EXPECT_EQ(scale / rate, 25u);
    EXPECT_EQ(playHead(), 100u);
    EXPECT_EQ(rateLine->text(), "Now 25 fps");
    document.redo(nullptr);
    ASSERT_EQ(board->getPlayRateAndPlayScale(&rate, &scale), 0);
    EXPECT_EQ(scale / rate, 50u);
    EXPECT_EQ(playHead(), 200u);
    EXPECT_EQ(rateLine->text(), "Now 50 fps");

    // The last frame at 50 (11.98 s) is past the last frame at 25: it becomes that frame.
    ASSERT_EQ(board->setFrameIndexPlayHeadLocation(599), 0);
    // Three clips of 100 frames last 12 s, which is 600 frames at 50 fps and 300 at 25. Frame 599
    // comes to 299.5, which rounds up to 300, one past the end, and is therefore held at 299.
    document.undo(nullptr);
    EXPECT_EQ(playHead(), frames() - 1);
    EXPECT_EQ(frames(), 300u);
}

TEST_F(ClipboardUndoTest, UndoToTheStartRestoresAnEmptyStoryboardAndRedoBringsTheEditBack)
{
    const auto& board = document.playList();
    document.setStoryboard(storyboard(2));
    // A fresh history has nothing to undo: the storyboard stays.
    document.undo(nullptr);
    EXPECT_EQ(frames(), 200u);

    // Setting a storyboard makes no undo step by itself, as the undo above showed. The forced push
    // records the two clips, with the empty start below them.
    document.pushUndoStateForcingPush(true);
    document.undo(nullptr);
    // Going back to the start must leave a real storyboard with no clips, not a null pointer: the
    // calls below still ask it for its frame size and rate.
    ASSERT_TRUE(board);
    EXPECT_TRUE(board->isEmpty());
    EXPECT_EQ(frames(), 0u);
    unsigned width = 0, height = 0, rate = 0, scale = 0;
    EXPECT_EQ(board->getFrameWidthAndHeight(&width, &height), 0);
    EXPECT_EQ(board->getPlayRateAndPlayScale(&rate, &scale), 0);
    EXPECT_EQ(std::tuple(width, height, rate, scale), std::tuple(1920u, 1080u, 1u, 25u)) << "the grid stays";

    document.redo(nullptr);
    EXPECT_EQ(frames(), 200u);
    document.redo(nullptr);
    EXPECT_EQ(frames(), 200u) << "nothing to redo";
}

// Edit > Undo and Redo say what they take back and bring back, whichever page is shown.
TEST_F(ClipboardUndoTest, UndoAndRedoNameTheirStepInTheEditMenu)
{
    // The actions belong to no menu. They are handed to validateMenuItem directly, and their
    // object names and labels are what tells the two apart.
    QAction undo(QStringLiteral("&Undo")), redo(QStringLiteral("&Redo"));
    undo.setObjectName(QStringLiteral("undo"));
    redo.setObjectName(QStringLiteral("redo"));
    // Validating rewrites the action's text in place, so both actions are validated before either
    // text is read. The same actions are used again after each step, so a new name has to replace
    // the old one and not be added after it.
    const auto texts = [&] {
        document.validateMenuItem(&undo);
        document.validateMenuItem(&redo);
        return (undo.text() + " / " + redo.text()).toStdString();
    };
    EXPECT_EQ(texts(), "&Undo / &Redo") << "nothing to take back";

    document.setStoryboard(storyboard(2));
    document.pushUndoStateForcingPush(true);
    EXPECT_EQ(texts(), "&Undo Add Clips / &Redo");
    // The split is made on the engine object under the wrapper. Its pointer is fetched after the
    // storyboard has been set and is not used again once undo has run.
    QBMediaPlayerPlayList* engine = nullptr;
    ASSERT_EQ(document.playList()->getCPPObject(&engine), 0);
    auto* board = dynamic_cast<storyboard_test::Storyboard*>(engine);
    ASSERT_TRUE(board);
    // Frame 50 lies inside the first clip of 100 frames. The split raises the clip count from 2 to
    // 3 while the length stays at 200 frames, and a step with those numbers is called Split and
    // not Add Clip.
    ASSERT_EQ(document.playList()->setFrameIndexPlayHeadLocation(50), 0);
    ASSERT_EQ(board->SplitEntryVisualAndAttachedEntryAudible(0), 0u);
    document.pushUndoStateForcingPush(true);
    EXPECT_EQ(texts(), "&Undo Split / &Redo");

    document.projectWindow().openPage(Page::ImportAndConversion);
    // The step taken back moves from the Undo label to the Redo label. With two steps in the
    // history, the second undo leaves Undo without a name and Redo with the older step.
    document.undo(nullptr);
    EXPECT_EQ(texts(), "&Undo Add Clips / &Redo Split") << "named on the import page too";
    document.undo(nullptr);
    EXPECT_EQ(texts(), "&Undo / &Redo Add Clips");
    document.redo(nullptr);
    document.redo(nullptr);
    EXPECT_EQ(texts(), "&Undo Split / &Redo");
}

// Each step is named by what changed from the state before it.
TEST(UndoStepNames, NamesFollowWhatChanged)
{
    // Clips, titles, sounds, frames and dissolves; no clip settings.
    const auto O = [](unsigned clips, unsigned titles, unsigned sounds, unsigned frames, unsigned dissolves = 0) {
        StoryboardOutline o;
        o.clips = clips, o.titles = titles, o.sounds = sounds, o.frames = frames, o.dissolves = dissolves;
        return o;
    };
    // Pairs the outlines before and after a step with the name expected for it.
    struct Case {
        StoryboardOutline before, after;
        const char* name;
    };
    // Several counts can change at once, so the rows also fix which one wins. A new title wins
    // over a new clip. A clip deleted together with its dissolve, 275 to 175 frames, is Delete
    // Clip. A length change gives Trim only when the other counts stay the same, as in 275 to 265
    // with one dissolve on both sides.
    const Case cases[] = {
        {O(2, 0, 0, 200), O(3, 0, 0, 200), "Split"},
        {O(2, 0, 0, 200), O(3, 0, 0, 300), "Add Clip"},
        {O(0, 0, 0, 0), O(2, 0, 0, 200), "Add Clips"},
        {O(3, 0, 0, 300), O(2, 0, 0, 200), "Delete Clip"},
        {O(2, 0, 0, 200), O(2, 1, 0, 200), "Add Title"},
        {O(2, 0, 0, 200), O(3, 1, 0, 200), "Add Title"},  // a title put on the picture track
        {O(2, 1, 0, 200), O(2, 0, 0, 200), "Delete Title"},
        {O(2, 0, 0, 200), O(2, 0, 1, 200), "Add Sound"},
        {O(2, 0, 1, 200), O(2, 0, 0, 200), "Delete Sound"},
        {O(2, 0, 0, 200), O(2, 0, 0, 150), "Trim"},
        {O(2, 0, 0, 200), O(2, 0, 0, 200), "Change"},
        // A dissolve overlaps the pictures it joins, so the storyboard grows shorter.
        {O(3, 0, 0, 300, 0), O(3, 0, 0, 275, 1), "Add Dissolve"},
        {O(3, 0, 0, 275, 1), O(3, 0, 0, 300, 0), "Delete Dissolve"},
        {O(3, 0, 0, 275, 1), O(3, 0, 0, 265, 1), "Trim"},
        {O(3, 0, 0, 275, 1), O(2, 0, 0, 175, 0), "Delete Clip"},  // its dissolve goes with it
    };
    for (const Case& c : cases) EXPECT_EQ(undoStepName(c.before, c.after), c.name) << c.name;
}

namespace {

// Encodes tags as a metadata tuple stream, the form in which the outlines and the engine's clips
// below take their settings. If writing fails, the test is marked as failed and an empty string is
// returned.
std::string settingsBytes(const qb::Dictionary& tags)
{
    std::error_code ec;
    const std::optional<qb::Data> data = qb::MetadataTupleStream::write(tags, ec);
    EXPECT_TRUE(data) << ec.message();
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// Taking doubles makes a literal such as 1 a floating-point value too, so the lists here hold one
// kind of number throughout.
qb::Value numbers(std::initializer_list<double> values) { return qb::Value(qb::Array(values.begin(), values.end())); }

}  // namespace

// A change of a clip's corrections is named by the panel that makes it, wherever in the
// settings it lies: the main set, one eye's, or a keyframe's.
TEST(UndoStepNames, CorrectionsAreNamedByTheirPanel)
{
    // The starting set has a tag of the White Balance panel, one of Primaries and a time code. A
    // case can therefore change a tag that is present or add one that is not, such as ZOOM.
    const qb::Dictionary plain{{"WBAL", numbers({1, 1, 1, 1})}, {"EXPS", 0.0}, {"TIMC", "01:00:00:00"}};
    const auto with = [&](std::initializer_list<std::pair<const std::string, qb::Value>> changes) {
        qb::Dictionary d = plain;
        // insert_or_assign replaces the value of a tag that is already there. A plain insert would
        // keep the old EXPS or WBAL, and the case would then show no change.
        for (const auto& [k, v] : changes) d.insert_or_assign(k, v);
        return settingsBytes(d);
    };
    const std::string before = settingsBytes(plain);
    struct Case {
        std::string after;
        const char* name;
    };
    // The first row changes two tags of the same panel and still gets that panel's name, while
    // tags of two panels give the general one. Rows 0 and 1 are used again by index below, so new
    // rows belong after them.
    const Case cases[] = {
        {with({{"WBAL", numbers({1.2, 1, 1, 0.8})}, {"WBKT", numbers({4300, 0})}}), "White Balance"},
        {with({{"EXPS", 0.5}}), "Primaries"},
        {with({{"ZOOM", 1.1}}), "Framing"},
        {with({{"HOFF", 0.01}}), "3D"},
        {with({{"COL1", qb::Dictionary{{"SATU", 1.2}}}}), "Primaries"},  // the left eye's own
        {with({{"EXPS", 0.5}, {"ZOOM", 1.1}}), "Clip Settings"},          // a paste or a preset
        {with({{"TIMC", "02:00:00:00"}}), ""},                            // nothing a panel sets
        {before, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(correctionChanged(before, c.after), c.name) << c.name;

    // The same correction given to two clips is still that correction.
    StoryboardOutline one;
    // The clip and frame counts are the same on both sides, so only the two settings strings can
    // decide the name. When both clips get the white balance change it keeps its name; when one
    // gets that and the other the exposure change, the step becomes Clip Settings.
    one.clips = 2, one.frames = 200, one.settings = {before, before};
    StoryboardOutline both = one;
    both.settings = {cases[0].after, cases[0].after};
    EXPECT_EQ(undoStepName(one, both), "White Balance");
    both.settings = {cases[0].after, cases[1].after};
    EXPECT_EQ(undoStepName(one, both), "Clip Settings");
}

// The steps a person takes on the storyboard are named in the Edit menu by what they did.
TEST_F(ClipboardUndoTest, DissolvesAndCorrectionsNameTheirUndoStep)
{
    QAction undo(QStringLiteral("&Undo"));
    undo.setObjectName(QStringLiteral("undo"));
    const auto text = [&] {
        document.validateMenuItem(&undo);
        return undo.text().toStdString();
    };
    // The two clips are recorded first, because a step is named by its difference from the state
    // before it. Without this push the dissolve would be compared with the empty start.
    document.setStoryboard(storyboard(2));
    document.pushUndoStateForcingPush(true);
    QBMediaPlayerPlayList* engine = nullptr;
    ASSERT_EQ(document.playList()->getCPPObject(&engine), 0);
    auto* board = dynamic_cast<storyboard_test::Storyboard*>(engine);
    ASSERT_TRUE(board);

    ASSERT_EQ(board->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    document.pushUndoStateForcingPush(true);
    EXPECT_EQ(text(), "&Undo Add Dissolve");

    auto* clip = dynamic_cast<storyboard_test::Video*>(storyboard_test::visualAt(*board, 0, 1));
    ASSERT_TRUE(clip);
    // Each set is written whole, and the second repeats WBAL unchanged. That way only CTRS differs
    // from the state before it and the step is named Primaries; leaving WBAL out would have been a
    // second change.
    for (const auto& [tags, name] : {std::pair{qb::Dictionary{{"WBAL", numbers({1, 1, 1, 1})}}, "&Undo White Balance"},
                                     std::pair{qb::Dictionary{{"WBAL", numbers({1, 1, 1, 1})}, {"CTRS", 1.3}},
                                               "&Undo Primaries"}}) {
        const std::string bytes = settingsBytes(tags);
        const std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> settings(
            QBMediaPlayerImporterUserDataQBHD::Create(bytes.data(), bytes.size()));
        ASSERT_EQ(clip->SetImporterUserData(settings.get()), 0u);
        document.pushUndoStateForcingPush(true);
        EXPECT_EQ(text(), name);
    }
    // This takes back the CTRS change, so the next step to undo is the white balance one, and the
    // menu names it again.
    document.undo(nullptr);
    EXPECT_EQ(text(), "&Undo White Balance");
}

TEST_F(ClipboardUndoTest, PushesOnlyChangedStoryboardsInTheStatesThatShowIt)
{
    const auto& board = document.playList();
    auto& history = *document.undoStack();
    document.setStoryboard(storyboard(1));
    bintest::chooseInEditBin(document, bintest::plainClip("/clips/A.mov"));
    bintest::showOnMonitor(document, MonitorState::Storyboard);
    // The storyboard is on the monitor here, so the state allows a push; it is the missing change
    // that stops it.
    document.pushUndoState();
    EXPECT_FALSE(history.canUndo()) << "nothing changed";
    // Changed while the edit bin's clip is shown: the change's own notice pushes nothing either.
    bintest::showOnMonitor(document, MonitorState::EditBinClip);
    // Marks the storyboard as changed while the monitor shows a clip from the edit bin. The
    // refused push must leave this mark set, or the change would never get into the history.
    board->setPropertiesHaveChanged(true);
    document.pushUndoState();
    EXPECT_FALSE(history.canUndo()) << "the trim of one clip is shown";
    bintest::showOnMonitor(document, MonitorState::Storyboard);
    // The monitor shows the storyboard again and the mark from before is still set, so this push
    // records the change. It also clears the mark, which keeps a further push from storing the
    // same state twice.
    document.pushUndoState();
    EXPECT_TRUE(history.canUndo());
    EXPECT_FALSE(board->propertiesHaveChanged());
}

TEST_F(ClipboardUndoTest, CopyOfEditBinClipsPutsOnlyTheEditBinItemOnTheClipboard)
{
    // Text is put there beforehand to show that Copy replaces the clipboard's content: afterwards
    // the edit bin's format is the only one left.
    QGuiApplication::clipboard()->setText("kept");
    // The rows are chosen in the order 2, 0, the reverse of the table, so the check for A before C
    // shows that the copy follows the table and not the order of selection.
    fillEditBin({bintest::plainClip("/clips/A.mov"), bintest::plainClip("/clips/B.mov"), bintest::plainClip("/clips/C.mov")}, {2, 0});
    document.copy(nullptr);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(mime->formats(), QStringList{kEditBinDropDataMimeType});
    const auto item = clipboardItem();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->metadata.empty()) << "no codec clip was copied";
    ASSERT_EQ(item->primaryArray.size(), 2u);
    QBMediaPlayerClipboardRepresentationCollection clips;
    EXPECT_EQ(qb::facade::clipboardCollectionFromPasteboardArray(item->primaryArray, &clips), 0u);
    // The count is asserted before the entries are read by index, so a short collection ends the
    // test instead of being read past its end.
    ASSERT_EQ(clips.NumPlayListEntries(), 2u);
    std::string first, second;
    static_cast<storyboard_test::Video*>(clips.PlayListEntry(0)->GetVisualEntry())->GetFileName(&first);
    static_cast<storyboard_test::Video*>(clips.PlayListEntry(1)->GetVisualEntry())->GetFileName(&second);
    EXPECT_EQ(std::filesystem::path(first).filename(), "A.mov") << "rows in table order";
    EXPECT_EQ(std::filesystem::path(second).filename(), "C.mov");

    // Without a table in focus the storyboard's selection is copied: here there is none.
    QGuiApplication::clipboard()->setText("kept");
    // The focus moves from the table to the window itself. With nothing selected on the
    // storyboard, Copy has nothing to take and must leave the text on the clipboard as it is.
    document.window()->setFocus();
    document.copy(nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

// Return put the chosen clip on the storyboard, which showed it and took the bin's selection: the
// bin keeps the keys on that clip, and Copy there copies it (the rows chosen win over it).
TEST_F(ClipboardUndoTest, CopyInTheEditBinWithNothingChosenTakesTheClipItStandsOn)
{
    fillEditBin({bintest::plainClip("/clips/A.mov"), bintest::plainClip("/clips/B.mov")}, {1});
    QTableWidget* table = document.ui()->_qbMovClipTable;
    // A widget really has the keyboard focus only while its window is active, so the test waits
    // for that before it gives the table the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(document.window()));
    table->setFocus();
    ASSERT_EQ(table->currentRow(), 1);
    // Clearing the selection leaves the current row where it was. Row 1 is therefore still the one
    // the keys stand on although no row is chosen, which is the state this test needs.
    table->clearSelection();
    const auto copied = [&] {
        // The clipboard is overwritten before each copy, so a copy that does nothing gives an
        // empty list and not the names from the time before.
        QGuiApplication::clipboard()->setText("kept");
        document.copy(nullptr);
        std::vector<std::string> names;
        QBMediaPlayerClipboardRepresentationCollection clips;
        if (const auto item = clipboardItem();
            item && qb::facade::clipboardCollectionFromPasteboardArray(item->primaryArray, &clips) == 0)
            for (unsigned i = 0; i < clips.NumPlayListEntries(); ++i) {
                std::string name;
                static_cast<storyboard_test::Video*>(clips.PlayListEntry(i)->GetVisualEntry())->GetFileName(&name);
                names.push_back(std::filesystem::path(name).filename().string());
            }
        return names;
    };
    EXPECT_EQ(copied(), std::vector<std::string>{"B.mov"});
    bintest::selectRows(table, {0});
    EXPECT_EQ(copied(), std::vector<std::string>{"A.mov"});
}

TEST_F(ClipboardUndoTest, CopyTakesTheEditedClipsSettingsAndLeavesTheEditedClipAlone)
{
    auto a = codecClip("A.mov", 1), b = codecClip("B.mov", 2);
    ASSERT_TRUE(a && b);
    // The two exposures differ so that the value found on the clipboard tells whose settings were
    // copied: 0.25 means A and 0.75 means B.
    setExposure(*a, 0.25);
    setExposure(*b, 0.75);
    fillEditBin({a, b, bintest::plainClip("/clips/C.mov")}, {1, 2});

    // Nothing edited: the first copied codec clip's settings, and still nothing edited.
    document.copy(nullptr);
    auto item = clipboardItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->primaryArray.size(), 2u);
    auto settings = qb::corrections::EyeMetadataSet::fromValue(editBinSettings(item->metadata).value());
    ASSERT_TRUE(settings && settings->mainEye);
    // Rows 1 and 2 are copied, and B is the first codec clip among them, so its 0.75 is expected.
    EXPECT_DOUBLE_EQ(settings->mainEye->at("EXPS").toDouble().value(), 0.75);
    EXPECT_FALSE(document.projectWindow().editRoom().editedItem());

    // Another clip edited: its settings travel. A is clicked in the edit room, then B and C are
    // added to the selection and A taken out of it; with more than one row chosen A stays edited.
    QTableWidget* table = document.ui()->_qbMovClipTable;
    document.projectWindow().openPage(Page::EditRoom);
    bintest::selectRows(table, {0});
    ASSERT_EQ(document.projectWindow().editRoom().editedItem(), a);
    // Row 0 is toggled last on purpose. Toggling it first would empty the selection, and B would
    // then be the single chosen row for a moment and could become the edited clip in place of A.
    for (int row : {1, 2, 0})
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    table->setFocus();
    document.copy(nullptr);
    item = clipboardItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->primaryArray.size(), 2u);
    settings = qb::corrections::EyeMetadataSet::fromValue(editBinSettings(item->metadata).value());
    // A is no longer selected and is not among the two copied clips, yet its 0.25 is what travels,
    // because it is the clip being edited.
    EXPECT_DOUBLE_EQ(settings->mainEye->at("EXPS").toDouble().value(), 0.25);
    EXPECT_EQ(document.projectWindow().editRoom().editedItem(), a);
}

TEST_F(ClipboardUndoTest, PastedSettingsGoToTheSelectedCodecClipsWhileAClipIsShown)
{
    auto a = codecClip("A.mov", 1), b = codecClip("B.mov", 2), c = codecClip("C.mov", 3);
    ASSERT_TRUE(a && b && c);
    fillEditBin({a, b, c}, {0, 2});
    EditBinClipboardItem item;
    item.metadata = editBinSettingsData(qb::Value(qb::Dictionary{{"MainEye", qb::Dictionary{{"EXPS", 1.5}}}})).value();
    // One empty array is enough for the reader, which wants an array of arrays. Only the settings
    // matter to this paste.
    item.primaryArray = {qb::Value(qb::Array{})};
    putOnClipboard(editBinClipboardData(item).value());
    // A is clicked in the edit room and C added to the selection; the item is shown alone.
    QTableWidget* table = document.ui()->_qbMovClipTable;
    document.projectWindow().openPage(Page::EditRoom);
    // B is left out of the selection and serves as the control: its exposure has to stay at 0
    // while A and C both get 1.5, although only the edited clip is shown.
    bintest::selectRows(table, {0, 2});
    bintest::showOnMonitor(document, MonitorState::EditedItem);
    document.paste(nullptr);
    EXPECT_DOUBLE_EQ(exposure(*a), 1.5);
    EXPECT_DOUBLE_EQ(exposure(*b), 0.0);
    EXPECT_DOUBLE_EQ(exposure(*c), 1.5);
}

TEST_F(ClipboardUndoTest, HostileClipboardDataChangesNothing)
{
    auto a = codecClip("A.mov", 1);
    ASSERT_TRUE(a);
    fillEditBin({a}, {0});
    // A is chosen in the edit room.
    document.projectWindow().openPage(Page::EditRoom);
    bintest::selectRows(document.ui()->_qbMovClipTable, {0});
    document.setStoryboard(storyboard(1));
    const qb::Value clips(qb::Array{qb::Value(qb::Array{})});
    const auto settingsOf = [](qb::Value v) { return qb::Value(editBinSettingsData(v).value()); };
    // Some rows carry well-formed settings with an exposure of 1.5 beside a missing or bad clip
    // list. They show that an item is refused as a whole: settings applied before the clips were
    // checked would appear as 1.5 on the clip.
    const std::string cases[] = {
        pairData({settingsOf(qb::Value(qb::Dictionary{{"MainEye", qb::Dictionary{{"EXPS", 1.5}}}}))}),
        pairData({qb::Value(qb::Data{'x'}), clips, clips}),
        pairData({qb::Value(qb::Dictionary{}), clips}),
        pairData({settingsOf(qb::Value(qb::Array{})), clips}),
        pairData({qb::Value(qb::Data{'<', 'p'}), clips}),
        pairData({settingsOf(qb::Value(qb::Dictionary{{"MainEye", qb::Dictionary{{"EXPS", 1.5}}}})),
                  qb::Value(qb::Array{qb::Value("not a clip")})}),
        "bplist00 and then nothing sensible",
        std::string(64, '\xff'),
    };
    // The monitor's state decides what a paste acts on, so the bytes are tried in both: with the
    // edited clip shown, where settings could change, and with the storyboard shown, where clips
    // could be added.
    for (MonitorState state : {MonitorState::EditedItem, MonitorState::Storyboard}) {
        bintest::showOnMonitor(document, state);
        for (const std::string& bytes : cases) {
            putOnClipboard(bytes);
            document.paste(nullptr);
            EXPECT_DOUBLE_EQ(exposure(*a), 0.0) << int(state);
            EXPECT_EQ(frames(), 100u) << int(state);
            // The storyboard was set without a push, so the history starts empty and a single
            // entry would mean that a refused paste had recorded a step.
            EXPECT_FALSE(document.undoStack()->canUndo()) << int(state);
        }
    }
}

// The queue's Next, clicked as a person clicks it once every conversion is done.
TEST_F(ClipboardUndoTest, TheSecondStepButtonOpensTheEditRoomAndGoesAway)
{
    // The button is shown and enabled by hand in place of a finished queue. The window has to be
    // visible and the button enabled for the simulated click to reach it.
    document.window()->show();
    document.ui()->_doStep2->show();
    document.ui()->_doStep2->setEnabled(true);
    QTest::mouseClick(document.ui()->_doStep2, Qt::LeftButton);
    EXPECT_EQ(document.activePage(), Page::EditRoom);
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false
    // merely because the page around it is not the one shown, and the click has just changed the
    // page.
    EXPECT_TRUE(document.ui()->_doStep2->isHidden());
    EXPECT_FALSE(document.ui()->_doStep2->isEnabled());
    EXPECT_FALSE(document.ui()->_doConversions->isHidden());
    EXPECT_FALSE(document.ui()->_doConversions->isEnabled());
}

TEST_F(ClipboardUndoTest, PasteSpecialMergesOnlyTheChosenGroupsIntoTheEditedClip)
{
    auto a = codecClip("A.mov", 1);
    ASSERT_TRUE(a);
    bintest::chooseInEditBin(document, a);
    bintest::showOnMonitor(document, MonitorState::EditedItem);
    EditBinClipboardItem item;
    item.metadata = editBinSettingsData(qb::Value(qb::Dictionary{{"MainEye", qb::Dictionary{{"EXPS", 1.5}}}})).value();
    item.primaryArray = {qb::Value(qb::Array{})};
    putOnClipboard(editBinClipboardData(item).value());

    // The pass without the exposure box comes first, while the clip still reads 0. In the other
    // order the clip would already hold 1.5, and leaving the group out could not be seen.
    for (bool exposureChosen : {false, true}) {
        document.pasteSpecial(nullptr);
        // A QPointer turns null by itself when the window is deleted, so it does not dangle after
        // the click that closes the window.
        const QPointer<qb::corrections::specialCutPasteFilter> filter = bintest::pasteSpecialWindow(document);
        ASSERT_TRUE(filter);
        filter->box("exposure")->setChecked(exposureChosen);
        filter->actionButton()->click();
        EXPECT_DOUBLE_EQ(exposure(*a), exposureChosen ? 1.5 : 0.0);
        EXPECT_FALSE(bintest::pasteSpecialWindow(document)) << "the window closes with its action";
    }
    // Cancel is tried on a window opened anew, since the earlier ones closed with their action,
    // and it must close the window as well.
    document.pasteSpecial(nullptr);
    ASSERT_TRUE(bintest::pasteSpecialWindow(document));
    bintest::pasteSpecialWindow(document)->cancelButton()->click();
    EXPECT_FALSE(bintest::pasteSpecialWindow(document));
}
