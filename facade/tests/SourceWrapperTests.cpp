// The item editors' wrappers driven on real storyboards: each edit is checked on the
// storyboard's own entries.

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilence.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>

using namespace storyboard_test;
using Board = QBObjCMediaPlayerPlayListStoryboard;
using VideoEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using SolidEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor;
using TitleEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;
using MusicEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio;
using SilenceEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilence;
using TransitionEditor = QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;
using Silence = QBMediaPlayerPlayListEntryAudibleSilence;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using Standalone = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;

namespace {

// Reading a title checks that its font file is there.
std::string fontFile()
{
    // Created on the first call and kept until the program ends, so the path stays good for titles
    // made earlier. The file is written again on each call, with placeholder text for content.
    static const qb::test::TempDir folder("qbfacadefont");
    const std::string path = (folder.path / "Title.ttf").string();
    std::ofstream(path) << "font";
    return path;
}

// Two clips (40 and 30 frames), a red item of 50 frames with its silence, a white title of 50
// frames over the first clip, and music of 100 frames on the second sound track.
struct Project {
    // Owns the storyboard through the board, while s is a borrowed pointer for looking at the
    // engine's entries directly. It is valid only while the board holds the engine.
    Board::Wrapper board;
    Storyboard* s = nullptr;

    Project()
    {
        std::unique_ptr<Storyboard> engine(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
        appendPair(*engine, 40, "/clips/A.mov");
        appendPair(*engine, 30, "/clips/B.mov");
        std::unique_ptr<Solid> red(Solid::Create(1, 0, 0, 1, 50, 1, 25));
        // The silence has the same 50 frames as the red item, so picture and sound of the pair end
        // together.
        std::unique_ptr<Silence> quiet(Silence::CreateUsingNumberOfVideoFrames(1, 25, 50, 48000));
        EXPECT_EQ(engine->SetPlayListEntryVisualAndAudible(red.get(), quiet.get(), 0, 2, 0, nullptr, nullptr), 0u);
        QBMediaPlayerStringAttribute style(fontFile(), QBMediaPlayerStringColor(1, 1, 1, 1), 40);
        std::unique_ptr<Title> t(Title::Create("Hello", &style));
        t->SetFrameRateAndScale(1, 25);
        t->SetOriginalNumFrames(50);
        // Placed on track 1 from frame 10. The tests later find the title at index 1 of that
        // track, not at index 0.
        EXPECT_EQ(engine->SetPlayListEntryVisualAtPlayListFrameIndex(t.get(), 1, 10, true, nullptr), 0u);
        std::unique_ptr<Standalone> m(
            Standalone::CreateFromFileInfo(onDisk("/music/Song.mov"), {{48000, 100 * 48000 / 25, 1}}, 0));
        m->SetVideoFrameRateAndScale(1, 25);
        EXPECT_EQ(engine->SetPlayListEntryAudible(m.get(), 1, 0, true, nullptr), 0u);
        // Building the project changed the storyboard; the flag is cleared so that tests start
        // from an unchanged one.
        engine->ClearPlayListPropertiesHaveChanged();
        s = engine.get();
        board = Board::CreateWithCPPObject(engine.release());
    }

    // Lends the playlist of one entry to an editor. A test that extracts gives it back with
    // releaseAssetEditingPlayList, and the entry pointer comes from the storyboard itself, not
    // from a copy.
    template <class W>
    void extract(W& editor, unsigned type, QBMediaPlayerPlayListEntry* entry)
    {
        ASSERT_EQ(board->extractAssetEditingPlayList(&editor, type, entry), 0) << type;
        ASSERT_TRUE(editor.isValid());
    }

    unsigned totalFrames()
    {
        unsigned n = 0;
        board->getTotalNumPlayableFrames(&n);
        return n;
    }
};

// The document's side of undo: one state for each notice, the flag cleared at once.
struct UndoCounter : GlobalCallerCallTarget, GlobalCallerPropertiesChangedDelegate {
    // Has to be set before the counter is registered, because the notice handler uses it without a
    // check.
    Storyboard* s = nullptr;
    int states = 0;
    void playListPropertiesChangedNotification() override
    {
        ++states;
        s->ClearPlayListPropertiesHaveChanged();
    }
};

}  // namespace

// Fractions are cut and not rounded, so 29.97 gives 29. Negative values and NaN give 0, and 5e9,
// too big for 32 bits, stops at 4294967295.
TEST(FacadeRounding, RatesAndScalesAreTruncatedTowardZeroAndNaNCountsNothing)
{
    const struct {
        double in;
        unsigned out;
    } table[] = {{29.97, 29},
                 {30.0, 30},
                 {0.999, 0},
                 {-1.0, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {5e9, 4294967295u}};
    for (auto& row : table) EXPECT_EQ(QBMediaPlayerMath::TruncatedCount(row.in), row.out) << row.in;
}

// Walks one editor through its edits in sequence. Each step builds on the state left by the one
// before, so the order of the blocks matters.
TEST(VideoSourceWrapper, TrimsSpeedRampsAndReverseReachTheStoryboard)
{
    Project p;
    VideoEditor editor;
    p.extract(editor, 10, visualAt(*p.s, 0, 0));
    // 40 + 30 + 50 frames on the main track. The title and the 100 frames of music lie within that
    // span and add nothing.
    EXPECT_EQ(p.totalFrames(), 120u);

    // Trims by frame of the clip's own 40: the storyboard plays the clip's part.
    auto clipFrames = [&] {
        unsigned n = 0;
        visualAt(*p.s, 0, 0)->GetNumPlayableFrames(1, 25, &n);
        return n;
    };
    ASSERT_EQ(editor.setFrameIndexPointIn(5), 0);
    ASSERT_EQ(editor.setFrameIndexPointOut(34), 0);
    // Frames 5 to 34 are 30 frames counted inclusively; the bounds accept 29 or 30.
    const unsigned trimmed = clipFrames();
    EXPECT_LT(trimmed, 31u);
    EXPECT_GT(trimmed, 28u);
    // The other clip and the red item keep their 30 + 50 = 80 frames, so the storyboard shrinks by
    // exactly what was trimmed.
    EXPECT_EQ(p.totalFrames(), 80u + trimmed);
    std::string text;
    EXPECT_EQ(editor.getNumPlayablePlayListFrames(&text, 1), 0);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(editor.getNumPlayablePlayListFrames(nullptr, 1), 2);

    // Speed 2 shortens the clip on the storyboard, with the multiplier at 1.
    ASSERT_EQ(editor.setSpeed(2.0), 0);
    EXPECT_EQ(editor._speed(), 2.0);
    EXPECT_EQ(editor._speedMultiplier(), 1.0);
    EXPECT_LT(clipFrames(), trimmed);
    EXPECT_LT(p.totalFrames(), 80u + trimmed);
    // The marker for "no speed" is ignored by the property setter, so the speed of 2 stays.
    editor.set_speed(VideoEditor::kNoSpeed);
    EXPECT_EQ(editor._speed(), 2.0);

    // A ramp node after the first, then a faster end.
    const unsigned nodes = editor._rampedSpeedNodeCount();
    // The new node lands at index 1, directly after node 0, and that is the node changed next to
    // make the ramp non-trivial.
    ASSERT_EQ(editor.addRampedSpeedNodeAfterExistingNodeIndex(0), 0);
    EXPECT_EQ(editor._rampedSpeedNodeCount(), nodes + 1);
    ASSERT_EQ(editor.setRampedSpeedNodeAtIndexWithSpeed(1, 4.0), 0);
    EXPECT_FALSE(editor.rampedSpeedIsTrivial());
    ASSERT_EQ(editor.resetRampedSpeedToDefault(), 0);
    EXPECT_TRUE(editor.rampedSpeedIsTrivial());

    // Reverse: the first frame played is the source's last of the clip.
    unsigned forwardFirst = 0, reverseFirst = 0;
    // The source frame under playback frame 0 is noted before the direction changes, so the two
    // directions can be compared.
    ASSERT_EQ(editor.mapFullSpanPlaybackFrameIndexToSourceFrameIndex(0, &forwardFirst), 0);
    ASSERT_EQ(editor.setPlaybackBeginsInForwardDirection(false), 0);
    EXPECT_FALSE(editor._playbackBeginsInForwardDirection());
    ASSERT_EQ(editor.mapFullSpanPlaybackFrameIndexToSourceFrameIndex(0, &reverseFirst), 0);
    EXPECT_GT(reverseFirst, forwardFirst);
    EXPECT_EQ(editor.mapFullSpanPlaybackFrameIndexToSourceFrameIndex(0, nullptr), 2);

    // Opacity and its fades land on the storyboard's clip; a fade setter keeps the other fade.
    EXPECT_EQ(editor.setOpacity(-0.5), 2);
    editor.set_opacity(0.25);
    double opacity = 0;
    visualAt(*p.s, 0, 0)->GetOpacity(&opacity);
    EXPECT_EQ(opacity, 0.25);
    editor.set_opacityFadeInDurationSeconds(0.5);
    // The second fade is set after the first, and both are read back: the setter has to pass the
    // other fade's current value along.
    editor.set_opacityFadeOutDurationSeconds(0.25);
    EXPECT_EQ(editor._opacityFadeInDurationSeconds(), 0.5);
    EXPECT_EQ(editor._opacityFadeOutDurationSeconds(), 0.25);
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&editor), 0);
}

// Covers two promises: a refused speed leaves the multiplier and the length alone, and an accepted
// one reaches undo as a single state although it also resets the multiplier.
TEST(VideoSourceWrapper, ARefusedSpeedChangesNothingAndASpeedIsOneUndoState)
{
    Project p;
    VideoEditor editor;
    p.extract(editor, 10, visualAt(*p.s, 0, 0));
    // The multiplier is moved off 1 first. An accepted speed puts it back to 1, so a value still
    // at 0.5 proves that the refusal came before any change.
    ASSERT_EQ(editor.setSpeedMultiplier(0.5), 0);
    const unsigned frames = p.totalFrames();

    for (double refused : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(editor.setSpeed(refused), 2) << refused;
        EXPECT_EQ(editor._speedMultiplier(), 0.5) << refused;
        EXPECT_EQ(p.totalFrames(), frames) << refused;
    }

    auto undo = std::make_shared<UndoCounter>();
    undo->s = p.s;
    // Clears the changes made by the multiplier above, so that the count begins with the speed
    // edit alone.
    p.s->ClearPlayListPropertiesHaveChanged();
    ASSERT_EQ(p.board->addPlayListPropertiesChangedNotificationRequest(undo), 0);
    ASSERT_EQ(editor.setSpeed(2.0), 0);
    // The speed and the multiplier both change in this call, yet the document must see one step to
    // undo.
    EXPECT_EQ(undo->states, 1);
    EXPECT_EQ(editor._speedMultiplier(), 1.0);
    EXPECT_EQ(editor._speed(), 2.0);
    // The speed it already has is no edit at all.
    ASSERT_EQ(editor.setSpeed(2.0), 0);
    EXPECT_EQ(undo->states, 1);
    // Withdrawn while the storyboard that the counter points to still exists.
    p.board->removeAllPlayListPropertiesChangedNotificationRequest();
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&editor), 0);
}

// Property getters have no status to return, so on an empty wrapper they answer a harmless
// default. The functions that do return a status answer 1 instead, as getSpeed does below.
TEST(VideoSourceWrapper, EmptyWrapperAnswersTheBindingDefaults)
{
    VideoEditor empty;
    EXPECT_EQ(empty._speed(), VideoEditor::kNoSpeed);
    EXPECT_EQ(empty._speedKeyframeAtCurrentPlayheadLocationUnequivocal(), 1.0);
    EXPECT_EQ(empty._startingUniqueFrameNumber(), 1u);
    EXPECT_EQ(empty._autoFit(), 0);
    EXPECT_TRUE(empty.isReceptiveToPropertyEditing());
    EXPECT_TRUE(empty.rampedSpeedIsTrivial());
    EXPECT_EQ(empty.removeSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(), 0);
    double v = 0;
    EXPECT_EQ(empty.getSpeed(&v), 1);
    EXPECT_FALSE(empty.getThumbnail(16, 16, 3, 8));
    // These limits are static and need no playlist. 3600 seconds at 25 frames a second are the
    // 90000 frames expected of the solid colour further down.
    EXPECT_EQ(SolidEditor::getRecommendedMaximumDurationSeconds(), 3600.0);
    EXPECT_EQ(SilenceEditor::getRecommendedMaximumDurationSeconds(), 3600.0);
}

TEST(SolidColorWrapper, ColourComponentsAndLength)
{
    Project p;
    SolidEditor editor;
    p.extract(editor, 13, visualAt(*p.s, 0, 2));
    // Reads the colour from the storyboard's own entry and not through the editor, so a value
    // merely remembered by the wrapper would not pass.
    auto colour = [&] {
        std::array<double, 4> c{};
        static_cast<Solid*>(visualAt(*p.s, 0, 2))->GetColor(&c[0], &c[1], &c[2], &c[3]);
        return c;
    };
    // Setting one component must carry the other three over: red stays 1, green and blue stay 0.
    editor.set_a(0.5);
    EXPECT_EQ(colour(), (std::array<double, 4>{1, 0, 0, 0.5}));
    EXPECT_EQ(editor._a(), 0.5);
    // One component outside 0 to 1, or NaN, refuses the whole colour; no part of it reaches the
    // entry.
    for (double bad : {1.2, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(editor.setNormalizedR(bad, 0, 0, 1), 2) << bad;
        EXPECT_EQ(colour(), (std::array<double, 4>{1, 0, 0, 0.5})) << bad;
    }
    EXPECT_EQ(editor.setNormalizedR(0.0, 1.0, 0.0, 1.0), 0);
    EXPECT_EQ(colour(), (std::array<double, 4>{0, 1, 0, 1}));

    editor.set_totalNumFrames(30);
    EXPECT_EQ(editor._totalNumFrames(), 30u);
    // The red item went from 50 to 30 frames, so the total is now 40 + 30 + 30 = 100.
    EXPECT_EQ(p.totalFrames(), 100u);
    EXPECT_EQ(editor._maximumNumFrames(), 90000u);

    // The picture at an odd width comes back as red, green, blue.
    auto thumb = editor.getThumbnail(7, 5, 3, 8);
    ASSERT_TRUE(thumb);
    ASSERT_GE(thumb->width(), 1u);
    // Addresses the last pixel of the last row, using the thumbnail's real size and pitch and not
    // the requested 7 by 5. A wrong row length would show up there first.
    const std::uint8_t* px = thumb->pixels() + (thumb->height() - 1) * thumb->pitch() + 4 * (thumb->width() - 1);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
    // Bit depth 16 and colour space 4 are both refused with an empty result, not converted.
    EXPECT_FALSE(editor.getThumbnail(7, 5, 3, 16));
    EXPECT_FALSE(editor.getThumbnail(7, 5, 4, 8));
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&editor), 0);

    SolidEditor empty;
    EXPECT_EQ(empty._r(), 0.0);
    // On an empty wrapper the property setter does nothing, while the function with a status
    // reports 1.
    empty.set_r(1.0);
    EXPECT_EQ(empty.setNormalizedR(1, 1, 1, 1), 1);
}

TEST(TitleWrapper, TextStyleOriginAndBackplateReachTheStoryboard)
{
    Project p;
    TitleEditor editor;
    p.extract(editor, 11, visualAt(*p.s, 1, 1));
    // Points at the entry on the storyboard. The edits go through the editor and are then checked
    // on this object.
    auto* onBoard = dynamic_cast<Title*>(visualAt(*p.s, 1, 1));
    ASSERT_TRUE(onBoard);

    editor.set_titleString("Goodbye");
    std::string text;
    onBoard->GetTitleString(&text);
    EXPECT_EQ(text, "Goodbye");
    EXPECT_EQ(editor._titleString(), "Goodbye");
    // An empty name is refused, whereas an empty title text is allowed.
    EXPECT_EQ(editor.setTitleName(""), 2);
    EXPECT_EQ(editor.setTitleString(""), 0);

    // The origin is in pixels of the frame, as the storyboard keeps it.
    ASSERT_EQ(editor.setOrigin(100.5, 200.25), 0);
    double x = 0, y = 0;
    onBoard->GetOrigin(&x, &y);
    EXPECT_EQ(x, 100.5);
    EXPECT_EQ(y, 200.25);
    // The pair is held in float. 100.5 and 200.25 are exact in that type, so an exact comparison
    // works here.
    EXPECT_EQ(editor._origin(), (std::pair<float, float>{100.5f, 200.25f}));

    // One colour component: the whole colour observed changing once.
    std::vector<std::pair<std::string, bool>> seen;
    editor.setValueObserver([&](const std::string& key, bool did) { seen.emplace_back(key, did); });
    editor.set_innerColorG(0.5f);
    EXPECT_EQ(editor._innerColor(), (QBObjCMediaPlayerColor{1.0, 0.5, 1.0, 1.0}));
    // Observers are told about the whole colour, not about its green part: once before the change
    // (false) and once after it (true).
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"_innerColor", false}, {"_innerColor", true}}));
    QBMediaPlayerStringAttribute style;
    ASSERT_EQ(onBoard->GetStringAttribute(&style), 0u);
    QBMediaPlayerStringColor inner;
    style.GetInnerColor(&inner);
    EXPECT_EQ(inner.green, 0.5f);

    editor.set_baselineOffset(2.0f);
    // Passing false here does not keep the offset of 2 set just before: the value becomes 1.1 and
    // the default flag reads false.
    editor.set_baselineOffsetToDefault(false);
    EXPECT_FLOAT_EQ(editor._baselineOffset(), 1.1f);
    EXPECT_FALSE(editor._baselineOffsetToDefault());
    editor.set_pixelHeight(60.0f);
    EXPECT_EQ(editor._pixelHeight(), 60.0f);
    // The pointer starts out empty, and the getter fills it with a wrapper that carries the pixel
    // height just set.
    std::unique_ptr<QBObjCMediaPlayerStringAttribute> copy;
    ASSERT_EQ(editor.getStringAttribute(&copy), 0);
    ASSERT_TRUE(copy);
    float h = 0;
    EXPECT_EQ(copy->getPixelHeight(&h), 0);
    EXPECT_EQ(h, 60.0f);

    editor.set_explicitColorBackplateColor({0.0, 0.0, 1.0, 1.0});
    // Only the alpha changes; the blue set one line earlier has to survive.
    editor.set_explicitColorBackplateA(0.5);
    EXPECT_EQ(editor._explicitColorBackplateColor(), (QBObjCMediaPlayerColor{0, 0, 1, 0.5}));
    EXPECT_EQ(editor.setExplicitColorBackplateColor(2, 0, 0, 1), 2);
    // A title on the storyboard gives no clipboard payload through this call; the edit-bin title
    // in the next test does.
    EXPECT_FALSE(editor.clipboardRepresentation());

    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&editor), 0);

    // A title editor is no solid-colour editor.
    SolidEditor wrong;
    // The extraction itself works, since the type matches the entry. It is the solid-colour call
    // on a title's playlist that answers 1.
    p.extract(wrong, 11, visualAt(*p.s, 1, 1));
    EXPECT_EQ(wrong.setTotalNumFrames(10), 1);
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&wrong), 0);

    TitleEditor empty;
    EXPECT_EQ(empty._explicitColorBackplateColor(), QBObjCMediaPlayerColor{});
    EXPECT_FALSE(empty.renderExplicitColorBackplateEnabled());
    EXPECT_FALSE(empty._innerColor());
    EXPECT_EQ(empty.getTitleString(&text), 1);
}

TEST(TitleWrapper, EditBinTitleHasAPayloadAndTheFactoryRefusesOtherEntries)
{
    QBMediaPlayerStringAttribute style(fontFile(), QBMediaPlayerStringColor(1, 1, 1, 1), 40);
    QBMediaPlayerPlayListEntryVisual* t = Title::Create("Bin", &style);
    ASSERT_TRUE(t);
    QBObjCMediaPlayerPlayListEntryVisual entry(&t);
    // A frame height of 0 makes the factory refuse. The entry is not used up by that and serves
    // for the valid call right after.
    EXPECT_FALSE(TitleEditor::CreateFromSourceBinAssetTitle(&entry, 1920, 0));
    auto bin = TitleEditor::CreateFromSourceBinAssetTitle(&entry, 1920, 1080);
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->_titleString(), "Bin");
    EXPECT_TRUE(bin->clipboardRepresentation());
    // A solid colour is a valid picture entry but no title, so the title factory gives nothing
    // back.
    QBMediaPlayerPlayListEntryVisual* red = Solid::Create(1, 0, 0, 1, 10, 1, 25);
    QBObjCMediaPlayerPlayListEntryVisual solid(&red);
    EXPECT_FALSE(TitleEditor::CreateFromSourceBinAssetTitle(&solid, 1920, 1080));
}

TEST(AudibleSourceWrappers, MusicGainAndFadesAndSilenceLength)
{
    Project p;
    MusicEditor music;
    p.extract(music, 15, audibleAt(*p.s, 1, 0));
    // Only the last part of the path is compared, because the file lies wherever the fixture put
    // it on disk.
    EXPECT_EQ(std::filesystem::path(music._fileName()).filename(), "Song.mov");
    EXPECT_EQ(music._audioSampleRate(), 48000u);
    music.set_normalizedMasterGain(0.5);
    double gain = 0;
    audibleAt(*p.s, 1, 0)->GetNormalizedMasterGain(&gain);
    EXPECT_EQ(gain, 0.5);
    music.set_gainFadeInDurationSeconds(1.0);
    music.set_gainFadeOutDurationSeconds(0.5);
    EXPECT_EQ(music._gainFadeInDurationSeconds(), 1.0);
    EXPECT_EQ(music._gainFadeOutDurationSeconds(), 0.5);
    EXPECT_FALSE(music.clipboardRepresentation());
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&music), 0);

    // The silence of the red item.
    SilenceEditor silence;
    // Index 2 on the first sound track is the silence that was placed together with the red item.
    p.extract(silence, 16, audibleAt(*p.s, 0, 2));
    silence.set_audioDurationInPlayListFrames(30);
    EXPECT_EQ(silence._audioDurationInPlayListFrames(), 30u);
    EXPECT_EQ(silence.setAudioDurationPlayListFrames(0), 2);
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&silence), 0);

    // The music getters answer statuses, never a status as a value.
    MusicEditor wrong;
    // Puts a music editor on a silence: the getters must report status 5 and leave the output
    // alone, which the marker 77 shows.
    p.extract(wrong, 16, audibleAt(*p.s, 0, 2));
    unsigned format = 77;
    EXPECT_EQ(wrong.getDataFormat(&format), 5);
    EXPECT_EQ(format, 77u);
    // The property form has no status, so it turns the failure into 0 and does not pass the 5 on
    // as if it were a format.
    EXPECT_EQ(wrong._dataFormat(), 0u);
    EXPECT_EQ(wrong._trackIndex(), 0u);
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&wrong), 0);

    MusicEditor empty;
    // An empty wrapper answers 1 where the wrong kind of playlist answers 5, so callers can tell
    // the two apart.
    EXPECT_EQ(empty.getDataFormat(&format), 1);
    EXPECT_EQ(format, 77u);
    EXPECT_EQ(empty._fileName(), "");
    EXPECT_EQ(empty._normalizedMasterGain(), 0.0);
}

TEST(TransitionWrapper, DurationKindsAndControlPoints)
{
    Project p;
    // A transition editor needs a transition to edit, so a default one is attached to the first
    // clip before the extraction.
    ASSERT_EQ(p.board->addDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0);
    TransitionEditor editor;
    p.extract(editor, 17, visualAt(*p.s, 0, 0));

    ASSERT_EQ(editor.setDurationPlayListFrames(1), 0);
    // A request for 1 frame is accepted but raised to the minimum of 2. A request for 0 is refused
    // and leaves the 2 in place.
    EXPECT_EQ(editor._durationPlayListFrames(), 2u);
    EXPECT_EQ(editor.setDurationPlayListFrames(0), 2);
    EXPECT_EQ(editor._durationPlayListFrames(), 2u);
    const unsigned maximum = editor._maximumDurationPlayListFrames();
    ASSERT_GT(maximum, 2u);
    // Above the limit the duration is brought down to the maximum and the call still succeeds.
    ASSERT_EQ(editor.setDurationPlayListFrames(maximum + 100), 0);
    EXPECT_EQ(editor._durationPlayListFrames(), maximum);

    EXPECT_EQ(editor.setTransitionVisualType(1), 0);
    EXPECT_EQ(editor.setTransitionVisualType(2), 2);
    // The visual type set above takes no such control point and answers 4, while audible type 2
    // below has one.
    EXPECT_EQ(editor.setTransitionVisualControlPoint(0, 0.5), 4);
    ASSERT_EQ(editor.setTransitionAudibleType(2), 0);
    unsigned points = 0;
    EXPECT_EQ(editor.getTransitionAudibleNumControlPoints(&points), 0);
    EXPECT_EQ(points, 1u);
    EXPECT_EQ(editor.setTransitionAudibleType(4), 2);
    // The refused type 4 leaves the earlier type 2 in force.
    EXPECT_EQ(editor._transitionAudibleType(), 2);
    EXPECT_EQ(editor.getTransitionVisualType(nullptr), 2);
    std::string text;
    EXPECT_EQ(editor.getDuration(&text, 1), 0);
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(editor.clipboardRepresentation());
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&editor), 0);

    TransitionEditor empty;
    // The null pointer gives 1 here but gave 2 on the filled editor, so the empty wrapper is
    // noticed before the argument is checked.
    EXPECT_EQ(empty.getTransitionVisualType(nullptr), 1);
    // Holding another editor: 5 for the kinds and text, 1 for the duration.
    TransitionEditor wrong;
    p.extract(wrong, 11, visualAt(*p.s, 1, 1));
    EXPECT_EQ(wrong.getDuration(&text, 1), 5);
    // The string still held the duration from the successful call above, so this shows that a
    // failure clears it.
    EXPECT_TRUE(text.empty());
    unsigned frames = 0;
    EXPECT_EQ(wrong.getDurationPlayListFrames(&frames), 1);
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&wrong), 0);
}

TEST(FacadeRounding, SecondsBecomeFramesByEachItemsOwnRule)
{
    Project p;
    // A solid colour's length: the nearest frame, halves up.
    SolidEditor solid;
    p.extract(solid, 13, visualAt(*p.s, 0, 2));
    const struct {
        double seconds;
        int status;
        // At 25 frames a second 1.02 s is 25.5 and goes up to 26, 1.018 s is 25.45 and goes down
        // to 25, and 0.12 s is 3.
        unsigned frames;
    } nearest[] = {{1.0, 0, 25}, {1.02, 0, 26}, {1.018, 0, 25}, {0.12, 0, 3}};
    for (auto& row : nearest) {
        EXPECT_EQ(solid.setDurationSeconds(row.seconds), row.status) << row.seconds;
        EXPECT_EQ(solid._totalNumFrames(), row.frames) << row.seconds;
    }
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_NE(solid.setDurationSeconds(bad), 0) << bad;
        // The length is still 3, the result of the table's last row, so a refused value changes
        // nothing.
        EXPECT_EQ(solid._totalNumFrames(), 3u) << bad;
    }
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&solid), 0);

    // A silence's length: the next whole frame up, a whole count missed by a rounding error
    // staying whole.
    SilenceEditor silence;
    p.extract(silence, 16, audibleAt(*p.s, 0, 2));
    const struct {
        double seconds;
        unsigned frames;
    } ceiling[] = {{1.0, 25}, {1.001, 26}, {0.12, 3}, {0.121, 4}};
    for (auto& row : ceiling) {
        EXPECT_EQ(silence.setAudioDurationSeconds(row.seconds), 0) << row.seconds;
        EXPECT_EQ(silence._audioDurationInPlayListFrames(), row.frames) << row.seconds;
    }
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(silence.setAudioDurationSeconds(bad), 2) << bad;
        EXPECT_EQ(silence._audioDurationInPlayListFrames(), 4u) << bad;
    }
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&silence), 0);
}

TEST(FacadeRounding, ASpeedWithinOneBillionthIsTheSameSpeed)
{
    Project p;
    VideoEditor editor;
    p.extract(editor, 10, visualAt(*p.s, 0, 0));
    ASSERT_EQ(editor.setSpeed(2.0), 0);
    auto undo = std::make_shared<UndoCounter>();
    undo->s = p.s;
    p.s->ClearPlayListPropertiesHaveChanged();
    ASSERT_EQ(p.board->addPlayListPropertiesChangedNotificationRequest(undo), 0);
    const struct {
        double speed;
        int states;
    } table[] = {{2.0 + 5e-10, 0}, {2.0 - 9e-10, 0}, {2.0 + 1e-6, 1}};
    for (auto& row : table) {
        // Reset for each row, so the expected figure is that row's own count and not a running
        // total.
        undo->states = 0;
        // The call succeeds whether or not it changes anything; only the number of states tells
        // the two cases apart.
        EXPECT_EQ(editor.setSpeed(row.speed), 0) << row.speed;
        EXPECT_EQ(undo->states, row.states) << row.speed;
    }
    p.board->removeAllPlayListPropertiesChangedNotificationRequest();
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&editor), 0);
}

TEST(EditBinWrappers, ClipAndMusicEditorsWorkOnCopiesAndGiveClipboardPayloads)
{
    QBMediaPlayerPlayListEntryVisual* v = video(100).release();
    QBMediaPlayerPlayListEntryAudible* a = clip(100).release();
    QBObjCMediaPlayerPlayListEntryVisual videoEntry(&v);
    QBObjCMediaPlayerPlayListEntryAudible audioEntry(&a);

    auto bin = VideoEditor::CreateFromSourceBinAssetVideo(&videoEntry, &audioEntry);
    ASSERT_TRUE(bin);
    EXPECT_TRUE(bin->representsSourceBinAsset());
    EXPECT_TRUE(bin->clipboardRepresentation());
    EXPECT_FALSE(VideoEditor::CreateFromSourceBinAssetVideo(nullptr));
    QBObjCMediaPlayerPlayListEntryAudible noEntry;
    // A sound wrapper that holds no entry makes the factory refuse, even though the picture entry
    // is valid.
    EXPECT_FALSE(VideoEditor::CreateFromSourceBinAssetVideo(&videoEntry, &noEntry));

    // Codec metadata set through the wrapper reads back as a new wrapper of the same bytes.
    const std::vector<std::uint8_t> bytes{'W', 'B', 'A', 'L', 4, 0, 0, 'L', 1, 2, 3, 4};
    auto settings = QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&bytes);
    ASSERT_TRUE(settings);
    ASSERT_EQ(bin->setImporterUserData(settings.get()), 0);
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> back;
    ASSERT_EQ(bin->getImporterUserData(&back), 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data(), settings->data());
    // An out-pointer already holding a wrapper is left alone.
    QBObjCMediaPlayerImporterUserData* kept = back.get();
    EXPECT_EQ(bin->getImporterUserData(&back), 0);
    // The call reports success but must not replace the wrapper already there, so the address is
    // compared and not the content.
    EXPECT_EQ(back.get(), kept);
    EXPECT_TRUE(bin->clipboardRepresentation(settings.get(), true));

    // Editing the bin clip changes its copy, not the entry it was made from.
    ASSERT_EQ(bin->setOpacity(0.5), 0);
    QBMediaPlayerPlayListEntryVisual* original = nullptr;
    // Fetches the entry that the bin editor was made from; its opacity must still be 1 after the
    // editor was set to 0.5.
    ASSERT_EQ(videoEntry.getCPPObject(&original), 0);
    double opacity = 0;
    original->GetOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0);
    EXPECT_EQ(bin->releaseSourceBinAsset(nullptr, nullptr), 2);  // not the entries it holds

    // Music: a music entry makes an editor, a video entry none.
    QBMediaPlayerPlayListEntryAudible* m =
        Standalone::CreateFromFileInfo(onDisk("/music/Song.mov"), {{48000, 100 * 48000 / 25, 1}}, 0);
    QBObjCMediaPlayerPlayListEntryAudible musicEntry(&m);
    auto music = MusicEditor::CreateFromSourceBinAssetAudio(&musicEntry, 1920, 1080, 1, 25);
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->clipboardRepresentation());
    // The clip's own sound is an audible entry too, but not standalone music, so this factory
    // refuses it.
    EXPECT_FALSE(MusicEditor::CreateFromSourceBinAssetAudio(&audioEntry, 1920, 1080, 1, 25));
    ASSERT_EQ(music->setNormalizedMasterGain(0.25), 0);
    EXPECT_EQ(music->_normalizedMasterGain(), 0.25);
    QBMediaPlayerPlayListEntryAudible* source = nullptr;
    ASSERT_EQ(musicEntry.getCPPObject(&source), 0);
    double gain = 0;
    source->GetNormalizedMasterGain(&gain);
    // The entry keeps a gain of 1 while the editor reads 0.25, which shows that the editor works
    // on a copy.
    EXPECT_EQ(gain, 1.0);
}

TEST(VideoSourceWrapper, TemplateRestrictionBindingDrivesTheBakedInSwitch)
{
    Project p;
    VideoEditor editor;
    p.extract(editor, 10, visualAt(*p.s, 0, 0));
    editor.set_templateRestriction(1);
    EXPECT_EQ(editor._templateRestriction(), 1);
    EXPECT_TRUE(editor._templateSourceEnablePropertiesBakedIn());
    // Possible only because restriction 1 has just enabled the switch.
    editor.set_templateSourcePropertiesBakedIn(true);
    EXPECT_TRUE(editor._templateSourcePropertiesBakedIn());
    EXPECT_FALSE(editor._templateSourceHidePropertiesBakedIn());
    // Going back to 0 turns off both the switch and the value set through it, so no baked-in mark
    // is left behind.
    editor.set_templateRestriction(0);
    EXPECT_EQ(editor._templateRestriction(), 0);
    EXPECT_FALSE(editor._templateSourcePropertiesBakedIn());
    EXPECT_FALSE(editor._templateSourceEnablePropertiesBakedIn());
    // Starts at a value outside the two used here, so the 0 read back must come from the call.
    int restriction = 9;
    EXPECT_EQ(editor.getTemplateRestriction(nullptr), 2);
    EXPECT_EQ(editor.getTemplateRestriction(&restriction), 0);
    EXPECT_EQ(restriction, 0);
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&editor), 0);

    // Titles and solid colours have no baked-in properties.
    SolidEditor solid;
    p.extract(solid, 13, visualAt(*p.s, 0, 2));
    solid.set_templateSourcePropertiesBakedIn(true);
    // The setter has no effect on a solid colour, and the hide flag tells the interface to leave
    // the control out.
    EXPECT_FALSE(solid._templateSourcePropertiesBakedIn());
    EXPECT_TRUE(solid._templateSourceHidePropertiesBakedIn());
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&solid), 0);
}

TEST(FacadeRounding, ANormalizedTrimNamesTheNearestFrameAndRampsKeepTheirOrder)
{
    Project p;
    VideoEditor editor;
    p.extract(editor, 10, visualAt(*p.s, 0, 0));
    auto clipFrames = [&] {
        unsigned n = 0;
        visualAt(*p.s, 0, 0)->GetNumPlayableFrames(1, 25, &n);
        return n;
    };
    // 40 frames: a position names a frame of position x 39; counted from the length with the
    // point in at frame 10. Out-of-range and NaN positions change nothing.
    ASSERT_EQ(editor.setNormalizedPointIn(10.0 / 39), 0);
    // The baseline for the table: every row is measured as a number of frames fewer than this.
    const unsigned atTen = clipFrames();
    const struct {
        double position;
        int status;
        unsigned fewer;
    } table[] = {{10.4 / 39, 0, 0},
                 {11.49 / 39, 0, 1},
                 {1.5, 2, 1},
                 {-0.1, 2, 1},
                 {std::numeric_limits<double>::quiet_NaN(), 2, 1}};
    for (auto& row : table) {
        EXPECT_EQ(editor.setNormalizedPointIn(row.position), row.status) << row.position;
        EXPECT_EQ(clipFrames(), atTen - row.fewer) << row.position;
    }

    // A node moved onto its neighbour is put back short of it.
    ASSERT_EQ(editor.addRampedOpacityAtNormedPosition(0.2, 0.5), 0);
    ASSERT_EQ(editor.addRampedOpacityAtNormedPosition(0.6, 0.8), 0);
    unsigned count = 0;
    ASSERT_EQ(editor.getRampedOpacityNodeCount(&count), 0);
    // Tests for at least two nodes, since the ramp may hold others besides the two added here.
    ASSERT_GE(count, 2u);
    // Moving node 0 to 0.9 would carry it past the node at 0.6. The call answers 38 and still
    // leaves the node in order, below 0.6.
    EXPECT_EQ(editor.setRampedOpacityAtNodeIndex(0, 0.9, 0.5), 38);
    double position = 0, value = 0;
    ASSERT_EQ(editor.getRampedOpacityAtNodeIndex(0, &position, &value), 0);
    EXPECT_LT(position, 0.6);
    EXPECT_EQ(editor.addRampedOpacityAtNormedPosition(1.5, 0.5), 2);
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&editor), 0);
}

// Compares the wrapper's thumbnail pixel by pixel with the one the engine makes itself, so only
// the channel order may differ between them.
TEST(VideoSourceWrapper, ThumbnailAtAnOddWidthIsTheEnginesPictureInRGBAOrder)
{
    Project p;
    VideoEditor editor;
    p.extract(editor, 10, visualAt(*p.s, 0, 0));
    QBMediaPlayerPlayList* lent = nullptr;
    ASSERT_EQ(editor.getCPPObject(&lent), 0);
    auto* engine = dynamic_cast<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual*>(lent);
    // The direct GetThumbnail call below needs this derived type, so the test stops if the cast
    // fails.
    ASSERT_TRUE(engine);
    for (unsigned width : {33u, 17u}) {
        SCOPED_TRACE(width);
        QBMediaPlayerImage bgra;
        ASSERT_EQ(engine->GetThumbnail(width, 11, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1,
                                       &bgra),
                  0u);
        auto rgba = editor.getThumbnail(width, 11, 3, 8);
        ASSERT_TRUE(rgba);
        unsigned w = 0, h = 0, pitch = 0;
        bgra.GetDimensions(&w, &h);
        bgra.GetPitch(&pitch);
        // The size is taken from the engine's picture and not from the request, as the engine may
        // choose dimensions of its own.
        ASSERT_EQ(rgba->width(), w);
        ASSERT_EQ(rgba->height(), h);
        const auto* src = static_cast<const std::uint8_t*>(bgra.Buffer());
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                // Each buffer is stepped with its own pitch, because rows may be padded
                // differently. At a width of 33 the pixels of a row take 132 bytes, and the pitch
                // can be larger.
                const std::uint8_t* a = src + y * pitch + 4 * x;
                const std::uint8_t* b = rgba->pixels() + y * rgba->pitch() + 4 * x;
                // Bytes 0 and 2 change places between BGRA and RGBA while green stays at 1. The
                // fourth byte is not compared.
                ASSERT_EQ(b[0], a[2]) << x << "," << y;
                ASSERT_EQ(b[1], a[1]);
                ASSERT_EQ(b[2], a[0]);
            }
    }
    EXPECT_EQ(p.board->releaseAssetEditingPlayList(&editor), 0);
}
