// Undo pushing (by hand, forced, automatic from any thread, around a slider run), paste special
// over what another program may leave on the clipboard, and the preset tiles' refresh.
#include "app/document/tests/support/EditRoomChoices.h"
#include "app/document/tests/support/DocumentFixture.h"

#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/dialogs/specialCutPasteFilter.h"
#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/document/bins/EditBinClipboard.h"
#include "app/document/PastedClipSettings.h"
#include "app/utilities/ZV_NSSliderConstants.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "platform/notify/NotificationCenter.h"
#include "ui_ZQSProjectDocument.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>

#include <atomic>
#include <set>
#include <thread>

using namespace qb::document;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

namespace {

qb::Data settingsData(qb::Value settings) { return editBinSettingsData(settings).value(); }

// Wraps tags as a settings set with only the main eye, so that a case can spell out just the tags
// it is about.
qb::Value mainEye(qb::Dictionary tags) { return qb::Value(qb::Dictionary{{"MainEye", qb::Value(std::move(tags))}}); }

// Settings that pass the clipboard item's own reader but are no clip settings.
std::vector<std::pair<const char*, qb::Data>> malformedSettings()
{
    // One number short: the accepted settings in the test below carry a WBAL of four.
    const qb::Value three(qb::Array{qb::Value(1.0), qb::Value(1.0), qb::Value(1.0)});
    qb::Value deep = qb::Value(qb::Dictionary{{"EXPS", qb::Value(1.0)}});
    // Wraps the innermost EXPS in eight COL1 dictionaries. A single COL1 level is accepted by the
    // test below, so the depth is what makes this value bad.
    for (int i = 0; i < 8; ++i) deep = qb::Value(qb::Dictionary{{"COL1", deep}});
    // Each label is printed when its case fails. Several cases put a valid EXPS beside the bad
    // tag, so a reader that kept the good tags and dropped the bad one would be caught: the set
    // has to be refused as a whole.
    return {
        {"an array", settingsData(qb::Value(qb::Array{mainEye({})}))},
        {"another key beside the eyes",
         settingsData(qb::Value(qb::Dictionary{{"MainEye", qb::Value(qb::Dictionary{})}, {"Extra", qb::Value(1)}}))},
        {"an eye that is a number", settingsData(qb::Value(qb::Dictionary{{"LeftEye", qb::Value(2)}}))},
        {"a number as text", settingsData(mainEye({{"EXPS", qb::Value(1.5)}, {"SATU", qb::Value("lots")}}))},
        {"a white balance of three", settingsData(mainEye({{"EXPS", qb::Value(1.5)}, {"WBAL", three}}))},
        {"gains that are text",
         settingsData(mainEye({{"RGBG", qb::Value(qb::Array{qb::Value("a"), qb::Value("b"), qb::Value("c")})}}))},
        {"an unknown tag", settingsData(mainEye({{"EXPS", qb::Value(1.5)}, {"ZZZZ", qb::Value(1)}}))},
        {"an identifier that is a number", settingsData(mainEye({{"GUID", qb::Value(7)}}))},
        {"a nested eye that is text", settingsData(mainEye({{"COL1", qb::Value("left")}}))},
        {"a huge raw value", settingsData(mainEye({{"FREE", qb::Value(qb::Data(0x10000, 0))}}))},
        {"a huge list", settingsData(mainEye({{"SNID", qb::Value(qb::Array(5000, qb::Value(1)))}}))},
        {"deep nesting", settingsData(qb::Value(qb::Dictionary{{"MainEye", deep}}))},
        {"keyframes that are numbers", settingsData(mainEye({{"CTLp", qb::Value(qb::Array{qb::Value(1)})}}))},
        {"not a property list", qb::Data{'<', 'x'}},
        {"nothing", qb::Data{}},
    };
}

}  // namespace

TEST(PastedClipSettings, OnlyWholeClipSettingsAreTaken)
{
    for (const auto& [what, data] : malformedSettings()) {
        std::string why;
        // A refusal must also give its reason; the string is new for each case, so a reason left
        // by an earlier one cannot satisfy the check.
        EXPECT_FALSE(pastedClipSettings(data, &why)) << what;
        EXPECT_FALSE(why.empty()) << what;
    }
    // Serves twice, as the COL1 dictionary inside the main eye and as the whole right eye.
    const qb::Value nested(qb::Dictionary{{"EXPS", qb::Value(2.0)}});
    const auto set = pastedClipSettings(settingsData(qb::Value(qb::Dictionary{
        {"MainEye", qb::Value(qb::Dictionary{{"EXPS", qb::Value(1.5)},
                                             {"WBAL", qb::Value(qb::Array(4, qb::Value(1.0)))},
                                             {"COL1", nested},
                                             {"NAME", qb::Value("clip")}})},
        {"RightEye", nested}})));
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->mainEye);
    // Only the top level is counted: EXPS, WBAL, COL1 and NAME make four, and the EXPS inside COL1
    // adds nothing.
    EXPECT_EQ(set->mainEye->size(), 4u);
    EXPECT_TRUE(set->rightEye);
    // An eye that the data does not name stays unset instead of becoming an empty dictionary.
    EXPECT_FALSE(set->leftEye);
}

namespace {

// Gives each test its own document with a storyboard already in place, plus helpers for counting
// undo states and for driving the clipboard and the paste special window.
class UndoInputTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        document.setStoryboard(Board::CreateWithWidth(1920, 1080, 1, 25, 48000, 1.0));
        ASSERT_TRUE(document.playList());
    }
    // Fetched anew on each call because a test may replace the storyboard; do not hold the
    // reference across setStoryboard.
    Board& board() { return *document.playList(); }
    // States pushed since the history started (it is undone to count them).
    int undoSteps()
    {
        int steps = 0;
        // Counting uses the history up: afterwards nothing is left to undo, so a second call gives
        // 0. Check canUndo() before calling this, not after.
        while (document.undoStack()->canUndo()) {
            document.undoStack()->retrieveUndoState();
            ++steps;
        }
        return steps;
    }
    std::shared_ptr<CodecClip> codecClip(const char* name, std::uint8_t guidByte)
    {
        return bintest::codecClip((root.path() + "/" + name).toStdString(), guidByte, mainThread);
    }
    static void putOnClipboard(const std::string& bytes)
    {
        // Not deleted here, because the clipboard takes ownership of the mime data.
        auto* mime = new QMimeData;
        // The length is passed explicitly, since the bytes are binary and may contain zeros that
        // would otherwise end the text early.
        mime->setData(kEditBinDropDataMimeType, QByteArray(bytes.data(), qsizetype(bytes.size())));
        QGuiApplication::clipboard()->setMimeData(mime);
    }
    // Paste special with every group chosen.
    void pasteSpecial()
    {
        document.pasteSpecial(nullptr);
        // Guards the dereference on the next line. A failed ASSERT leaves only this helper, and
        // the calling test goes on.
        ASSERT_TRUE(bintest::pasteSpecialWindow(document));
        bintest::pasteSpecialWindow(document)->actionButton()->click();
        // The click must both carry out the paste and close the window, so that the next paste
        // starts with a new one.
        EXPECT_FALSE(bintest::pasteSpecialWindow(document));
    }

    ZQSController document;
};

}  // namespace

TEST_F(UndoInputTest, PushesByMonitorStateForcedOrNot)
{
    document.setAutoPushingUndoState(true);
    EXPECT_TRUE(document.getAutoPushingUndoState());
    // The edit-bin clip shown alone: never, even forced.
    bintest::chooseInEditBin(document, bintest::plainClip("/clips/A.mov"));
    ASSERT_EQ(document.currentMonitorState(), MonitorState::EditBinClip);
    board().setPropertiesHaveChanged(true);
    // Both kinds of push are tried in this state. The changed flag must survive them, as a cleared
    // flag would mean the change was taken without a state to show for it.
    document.pushUndoStateForcingPush(true);
    document.pushUndoState();
    EXPECT_TRUE(board().propertiesHaveChanged()) << "the change waits for another state";
    EXPECT_FALSE(document.undoStack()->canUndo());

    // Forced: a state although nothing changed; unforced right after: none.
    bintest::showOnMonitor(document, MonitorState::Storyboard);
    // With the flag cleared, only the forced push has grounds to add a state. The plain one that
    // follows finds no change, which makes one step in all.
    board().setPropertiesHaveChanged(false);
    document.pushUndoStateForcingPush(true);
    document.pushUndoState();
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(UndoInputTest, StoryboardChangesPushByThemselvesOnlyWhenSwitchedOnOutsideTheEditBin)
{
    // One row of the table: the automatic switch, the monitor state as its enum number, whether
    // the storyboard reports a change, and whether a state is expected.
    struct Case {
        bool on;
        int state;
        bool changed;
        bool pushed;
    };
    // The first four rows keep the switch on and the change set and vary the monitor state: 3 and
    // 1 push, 2 and 0 do not. The last two return to state 3 and take away the switch, then the
    // change, to show that each is needed.
    const Case cases[] = {
        {true, 3, true, true},   {true, 1, true, true},    {true, 2, true, false}, {true, 0, true, false},
        {false, 3, true, false}, {true, 3, false, false},
    };
    // A clip chosen in the edit bin, which the monitor may show alone or not.
    bintest::chooseInEditBin(document, bintest::plainClip("/clips/A.mov"));
    for (const Case& c : cases) {
        document.setAutoPushingUndoState(c.on);
        bintest::showOnMonitor(document, MonitorState(c.state));
        // Set after the monitor switch and just before the notification, so that neither the
        // switch nor the undoing done by the previous case decides what the notification sees.
        board().setPropertiesHaveChanged(c.changed);
        document.playListPropertiesChangedNotification();
        // Counting undoes the history back to its start for the next case.
        EXPECT_EQ(undoSteps(), c.pushed ? 1 : 0) << c.on << " " << c.state << " " << c.changed;
    }
}

TEST_F(UndoInputTest, ASliderRunIsOneUndoStep)
{
    auto& center = qb::platform::NotificationCenter::defaultCenter();
    document.setAutoPushingUndoState(true);
    bintest::showOnMonitor(document, MonitorState::Storyboard);
    // The document hears of the slider through the default notification centre, so posting here is
    // enough and no real slider is needed.
    center.post(qb::kZV_NSSliderNotifications_MouseDown);
    // Three changes are each reported as they would be during a drag. None may push yet, or one
    // drag would take several undos to take back.
    for (int change = 0; change < 3; ++change) {
        board().setPropertiesHaveChanged(true);
        document.playListPropertiesChangedNotification();
    }
    EXPECT_FALSE(document.undoStack()->canUndo());
    // The release pushes what the drag piled up as one state. That clears the changed flag, and
    // automatic pushing must be on again for later edits.
    center.post(qb::kZV_NSSliderNotifications_MouseUp);
    EXPECT_TRUE(document.getAutoPushingUndoState());
    EXPECT_FALSE(board().propertiesHaveChanged());
    EXPECT_EQ(undoSteps(), 1);
}

// The storyboard calls from the thread that changed it while the main thread replaces the edited
// item and the storyboard; run under the address sanitizer, a read of a released one fails.
TEST_F(UndoInputTest, PropertiesCallbackFromAnotherThreadWhileTheMainThreadLetsItemsGo)
{
    document.setAutoPushingUndoState(true);
    bintest::showOnMonitor(document, MonitorState::Storyboard);
    // Shared by the two threads without a lock, hence atomic: the main thread sets the stop flag
    // and the engine thread counts its calls.
    std::atomic<bool> done = false;
    std::atomic<int> calls = 0;
    std::thread engine([&] {
        while (!done) {
            document.playListPropertiesChangedNotification();
            ++calls;
        }
    });
    // Each pass a new clip is chosen in the edit bin, shown alone or not, and removed again.
    for (int i = 0; i < 300 || calls < 300; ++i) {
        bintest::chooseInEditBin(document, bintest::plainClip("/clips/C" + std::to_string(i % 3) + ".mov"));
        // Every tenth pass, from the first on, releases the old storyboard while the other thread
        // may be inside its callback.
        if (i % 10 == 0) document.setStoryboard(Board::CreateWithWidth(1920, 1080, 1, 25, 48000, 1.0));
        // Marked as changed on each pass, so the callback has something to push and goes beyond
        // its early checks.
        document.playList()->setPropertiesHaveChanged(true);
        document.setAutoPushingUndoState(i % 2 == 0);
        bintest::showOnMonitor(document, i % 3 == 0 ? MonitorState::EditedItem : MonitorState::Storyboard);
        // Takes the clip just chosen out of the bin again while the other thread may still be
        // reading the edited item.
        document.bins().removeEditBinClip(0);
    }
    // Must come before the join, which would otherwise wait forever. The join in turn must come
    // before the locals go, since the thread holds them by reference.
    done = true;
    engine.join();
    // At least one state must have been pushed, or the run would have proved little about the
    // callback.
    EXPECT_TRUE(document.undoStack()->canUndo());
}

TEST_F(UndoInputTest, PasteSpecialOfAMalformedItemChangesNothing)
{
    auto clip = codecClip("A.mov", 1);
    ASSERT_TRUE(clip && clip->metadataStateParser());
    bintest::chooseInEditBin(document, clip);
    bintest::showOnMonitor(document, MonitorState::EditedItem);
    const auto before = clip->metadataStateParser()->currentMetadata();
    // The accepted form of an item's second element, a list holding one empty list. The final
    // paste succeeds with it, so the malformed settings above are refused for their own sake.
    const qb::Value clips(qb::Array{qb::Value(qb::Array{})});

    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& [what, data] : malformedSettings())
        items.emplace_back(what, qb::facade::pasteboardData({qb::Value(data), clips}, kEditBinDropDataType).value());
    // Valid settings, reused in the badly shaped items so that only the shape can be the cause of
    // a refusal.
    const qb::Data good = settingsData(mainEye({{"EXPS", qb::Value(1.5)}}));
    items.emplace_back("three elements",
                       qb::facade::pasteboardData({qb::Value(good), clips, clips}, kEditBinDropDataType).value());
    items.emplace_back("clips that are text",
                       qb::facade::pasteboardData({qb::Value(good), qb::Value("clips")}, kEditBinDropDataType).value());
    items.emplace_back("no clips", qb::facade::pasteboardData({qb::Value(good), qb::Value(qb::Array{})},
                                                              kEditBinDropDataType)
                                       .value());
    items.emplace_back("not a property list", std::string(64, '\xff'));
    // Each item is pasted onto the same clip. Neither its metadata nor its own undo history may
    // move, so a refused paste leaves no empty step behind.
    for (const auto& [what, bytes] : items) {
        putOnClipboard(bytes);
        pasteSpecial();
        EXPECT_EQ(clip->metadataStateParser()->currentMetadata(), before) << what;
        EXPECT_FALSE(clip->metadataStateParser()->canUndo()) << what;
    }

    // The same settings whole are merged.
    putOnClipboard(qb::facade::pasteboardData({qb::Value(good), clips}, kEditBinDropDataType).value());
    // Shows that the pastes above do reach this clip: the same steps with a well-formed item
    // change it, so the earlier silence was a refusal.
    pasteSpecial();
    const auto after = clip->metadataStateParser()->currentMetadata();
    ASSERT_TRUE(after.mainEye);
    ASSERT_TRUE(after.mainEye->count("EXPS"));
    // A value that is not a number becomes 0 and fails the comparison instead of throwing.
    EXPECT_DOUBLE_EQ(after.mainEye->at("EXPS").toDouble().value_or(0), 1.5);
}

TEST_F(UndoInputTest, SettingsCopiedFromACodecClipPasteWhole)
{
    auto from = codecClip("A.mov", 1), to = codecClip("B.mov", 2);
    ASSERT_TRUE(from && to);
    qb::corrections::EyeMetadataSet set;
    set.mainEye = qb::Dictionary{{"EXPS", qb::Value(1.25)}};
    from->metadataStateParser()->mergeMetadata(set);
    // The copy includes the defaults, so it holds more than the one merged EXPS. The strict check
    // on pasting must accept everything the program itself puts on the clipboard.
    const auto copied = editBinSettingsData(from->metadataStateParser()->currentMetadataWithDefaults().toValue());
    ASSERT_TRUE(copied);
    std::string why;
    EXPECT_TRUE(pastedClipSettings(*copied, &why)) << why;
}

TEST_F(UndoInputTest, PresetTilesFollowThePlayHeadOnlyWhileItRests)
{
    document.windowControllerDidLoadNib();
    pump();
    auto* presets = document.projectWindow().databases().presets();
    ASSERT_TRUE(presets);
    const auto preset = qb::corrections::PresetItem::make(std::string("Warm"), qb::Dictionary{{"contrast", qb::Value(1.2)}});
    ASSERT_TRUE(preset);
    presets->addPreset(*preset);
    auto clip = codecClip("A.mov", 1);
    ASSERT_TRUE(clip);
    bintest::chooseInEditBin(document, clip);
    // A set folds equal paths together, so comparing it with one path checks every tile at once.
    // With no tiles the set would be empty and differ from {""}, so a missing preset is noticed
    // too.
    const auto tilePaths = [&] {
        std::set<std::string> paths;
        for (const auto& item : presets->items()) paths.insert(item.filePath());
        return paths;
    };

    // Comes first because Qt ignores setChecked on a button that is not checkable, and the player
    // would then never count as playing.
    document.ui()->_nlePlayPauseButton->setCheckable(true);
    document.ui()->_nlePlayPauseButton->setChecked(true);
    // Called directly instead of waiting for a timer. While the button is down the tiles must keep
    // their empty path, although a clip is already chosen.
    document.projectWindow().player().timeToUpdatePresets();
    EXPECT_EQ(tilePaths(), std::set<std::string>{""}) << "playing";

    document.ui()->_nlePlayPauseButton->setChecked(false);
    document.projectWindow().player().timeToUpdatePresets();
    // The same call with the button up now gives the tile the chosen clip's file.
    EXPECT_EQ(tilePaths(), std::set<std::string>{clip->_fileName()});

    // The clip let go: its row no longer selected.
    document.ui()->_qbMovClipTable->clearSelection();
    // Confirms that clearing the selection really let the clip go; otherwise the refresh below
    // would rightly keep its path.
    ASSERT_FALSE(document.projectWindow().editRoom().editedItem());
    document.updateAllPresets();
    EXPECT_EQ(tilePaths(), std::set<std::string>{""});
}
