// Keyframes (evaluation, indicators, "CTLp" through the tuple stream) and undo.

#include "libs/corrections/testing/CorrectionsTestSupport.h"

#include "platform/periodic/Clock.h"

namespace ctest {
namespace {

using qb::Value;
using namespace std::chrono_literals;

// Checks keyframed corrections and the undo history of a storyboard clip, from stored metadata
// through edits at the play head and back to the stored stream. The tests build metadata bytes,
// load them into a parser tied to a fake owner, then drive it by key names with setValue and by
// frame with moveToFrame. Stored keyframes carry unique frame numbers while the parser is asked in
// clip frames, so stored 1010 is clip frame 10. The owner records what the parser stores and where
// it sends the play head, and the fake clock decides which edits fall into one undo step.
class KeyframeTest : public CorrectionsTest {
protected:
    // A storyboard clip whose first frame has unique frame number 1000.
    std::unique_ptr<ZV_QBMetadataStateParser> storyboardClip(const std::optional<qb::Data>& data = qb::Data())
    {
        // An absent value and an empty one both end in the default bytes, so a failed
        // metaDataData() passed in here would quietly load the default clip.
        qb::Data bytes = data.value_or(qb::Data());
        if (bytes.empty()) bytes = defaultBytes();
        // The parser keeps working with this owner after the load. The owner is a fixture member,
        // so it outlives the parsers that the test bodies hold.
        auto s = ZV_QBMetadataStateParser::initWithData(bytes, &owner);
        s->setClock(clock);
        return s;
    }
    // A stored primaries keyframe at unique frame `frame`.
    static Value primaries(std::uint32_t frame, double contrast)
    {
        // Gain and gamma share this neutral triple, so two keyframes built here differ in nothing
        // but frame and contrast.
        const qb::Array three = {Value(1.0), Value(1.0), Value(1.0)};
        // The first CTLPData element is the keyframe type. Stored low byte first it reads CPPR,
        // which the stream test looks for in the raw bytes.
        return Value(qb::Dictionary{{"CTLPData", Value(qb::Array{Value(std::int64_t{0x52505043}), Value(0)})},
                                    {"UFRM", Value(std::int64_t{frame})},
                                    {"RGBG", Value(three)},
                                    {"GAMT", Value(three)},
                                    {"RGBO", Value(qb::Array{Value(0.0), Value(0.0), Value(0.0)})},
                                    {"SATU", Value(1.0)},
                                    {"EXPS", Value(1.0)},
                                    {"CTRS", Value(contrast)}});
    }
    static qb::Data withKeyframes(qb::Array list)
    {
        // The list is stored in the order given. Callers pass later frames first on purpose, to
        // show that loading sorts them.
        qb::MetadataDictionary md;
        md.addObject(Value(qb::Data(kGuidBytes.begin(), kGuidBytes.end())), "GUID");
        // The clip's own contrast is 1.0 beside the list, so a keyframed contrast of 0.0 or 0.5
        // cannot be mistaken for it.
        md.addObject(Value(1.0), "CTRS");
        md.addObject(Value(std::move(list)), "CTLp");
        return *md.metaDataData();
    }
    static qb::Data defaultBytes()
    {
        qb::MetadataDictionary md;
        md.addObject(Value(qb::Data(kGuidBytes.begin(), kGuidBytes.end())), "GUID");
        md.addObject(Value(1.0), "CTRS");
        return *md.metaDataData();
    }
    // A keyframe of `type` at clip frame `frame` holding the given contrast (primaries) or red.
    void keyAt(ZV_QBMetadataStateParser& s, std::uint32_t type, std::uint32_t frame, double v)
    {
        // The order matters: the value is edited at the play head, and addKeyframe then captures
        // what is current on that frame. A failed ASSERT leaves this helper but not the calling
        // test. For types other than primaries the edit goes to red, whether or not such a
        // keyframe holds it.
        s.moveToFrame(frame);
        ASSERT_EQ(s.setValue(Value(v), type == kKeyframePrimaries ? "contrast" : "red"), KeyStatus::ok);
        ASSERT_EQ(s.setValue(Value(std::int64_t{type}), "addKeyframe"), KeyStatus::ok);
    }

    FakeOwner owner{false};
    qb::platform::FakeClock clock;
};

// Two keyframes at clip frames 10 and 20 are probed before, on, between and after them.
TEST_F(KeyframeTest, ValuesAndIndicatorsAroundTwoKeyframes)
{
    auto s = storyboardClip(withKeyframes({primaries(1020, 1.0), primaries(1010, 0.0)}));
    struct Row {
        std::uint32_t frame;
        double contrast;
        std::uint32_t indicator;
    };
    // The indicator is a sum of bits: 1 for a keyframe on the frame, 2 for one later, 4 for one
    // earlier. Frame 15 has both neighbours, 2 + 4 = 6; frame 20 is a keyframe with one before it,
    // 1 + 4 = 5. Outside the range the nearest keyframe's contrast is held, and halfway it is 0.5.
    for (const Row& r : {Row{5, 0, 2}, Row{10, 0, 3}, Row{15, 0.5, 6}, Row{20, 1, 5}, Row{25, 1, 4}}) {
        auto k = s->keyFrameValuesOfType(kKeyframePrimaries, r.frame);
        ASSERT_TRUE(k);
        EXPECT_DOUBLE_EQ(static_cast<KeyframePrimaries&>(*k).contrast(), r.contrast) << r.frame;
        // The answer is numbered in unique frames even where no keyframe is stored and the values
        // are worked out.
        EXPECT_EQ(k->frameNumber(), 1000 + r.frame);
        EXPECT_EQ(s->keyFrameIndicatorOfType(kKeyframePrimaries, r.frame), r.indicator) << r.frame;
    }
    // A type without keyframes and a type that does not exist both answer 0 rather than fail.
    EXPECT_EQ(s->keyFrameIndicatorOfType(kKeyframe3D, 15), 0u);
    EXPECT_EQ(s->keyFrameIndicatorOfType(0x12345678, 15), 0u);
    EXPECT_EQ(s->keyFrameFramesOfType(kKeyframePrimaries), (std::vector<std::uint32_t>{10, 20}));
    // The search excludes the frame asked about. Nothing lies before frame 10, and that is
    // reported as 0, the same number as clip frame 0.
    EXPECT_EQ(s->previousKeyframeOfType(kKeyframePrimaries, 10), 0u);
    EXPECT_EQ(s->nextKeyFrameOfType(kKeyframePrimaries, 10), 20u);
    EXPECT_EQ(s->indexOfFrameOfType(kKeyframePrimaries, 20), 1);
    // The largest 32-bit signed value means that no keyframe sits on the frame; a neighbouring
    // keyframe at 20 does not count.
    EXPECT_EQ(s->indexOfFrameOfType(kKeyframePrimaries, 21), 0x7FFFFFFF);

    // The play head between them shows the mix; the flags follow.
    s->moveToFrame(15);
    EXPECT_DOUBLE_EQ(number(*s, "contrast"), 0.5);
    EXPECT_TRUE(s->properties().havePreviousKeyframePrimary);
    EXPECT_TRUE(s->properties().haveNextKeyframePrimary);
    // Adding is offered between keyframes, while removing needs a keyframe on the very frame of
    // the play head.
    EXPECT_TRUE(s->properties().canAddKeyframePrimary);
    EXPECT_FALSE(s->properties().canRemoveKeyframePrimary);
    EXPECT_TRUE(*s->valueForKey("enablePrimaryKeyframes")->boolean());

    // Navigation moves the owner's play head to the next keyframe and is no undo step.
    const auto undo = s->undoCount();
    // The play head stands on 15, so the next keyframe is 20. The owner receives it as 0.2, not as
    // a frame number.
    s->setValue(Value(std::int64_t{kKeyframePrimaries}), "nextKeyframe");
    EXPECT_EQ(owner.playHeadMoves, std::vector<double>{0.2});
    EXPECT_EQ(s->undoCount(), undo);
}

// Follows a list from loading through edits to the owner's bytes and into a second parser, which
// must show the same keyframes.
TEST_F(KeyframeTest, KeyframeListsTravelThroughTheTupleStream)
{
    auto s = storyboardClip(withKeyframes({primaries(1020, 1.25), primaries(1010, 0.75)}));
    // A keyframe added between two takes their mix; one added to an empty group the clip's values.
    s->moveToFrame(15);
    // Halfway between 0.75 and 1.25 the mix is 1.0, which the reloaded keyframe at frame 15 has to
    // show.
    s->setValue(Value(std::int64_t{kKeyframePrimaries}), "addKeyframe");
    keyAt(*s, kKeyframeWhiteBalance, 5, 1.5);
    const auto stored = s->currentData()->metadata().at("CTLp");
    // Three primaries keyframes and one white balance keyframe share a single list. It starts with
    // primaries at 1010 although 1020 came first in the input and white balance has an earlier
    // frame, so the list is ordered by group and then by frame.
    ASSERT_EQ(stored.array()->size(), 4u);
    const auto& first = *(*stored.array())[0].dictionary();
    EXPECT_EQ(first.at("UFRM"), Value(std::int64_t{1010}));
    EXPECT_EQ(first.at("CTLPData"), Value(qb::Array{Value(std::int64_t{0x52505043}), Value(0)}));
    ASSERT_TRUE(owner.userData);
    // The keyframe tuples come last, their payload opens with the type's characters.
    const qb::Data& bytes = *owner.userData;
    const std::string asText(bytes.begin(), bytes.end());
    const auto at = asText.find("CTLp");
    ASSERT_NE(at, std::string::npos);
    // Eight bytes separate the start of the tag from its payload: the four characters of the tag
    // and four more before the data.
    EXPECT_EQ(asText.substr(at + 8, 4), "CPPR");
    // The stream is closed by eight zero bytes after the last tuple.
    EXPECT_EQ(qb::Data(bytes.end() - 8, bytes.end()), qb::Data(8, 0));

    // The variable bytes refers into the first owner's stored data. With an owner of its own, the
    // second parser cannot replace that data while it is being read.
    FakeOwner other(false);
    auto back = ZV_QBMetadataStateParser::initWithData(bytes, &other);
    EXPECT_EQ(back->keyFrameFramesOfType(kKeyframePrimaries), (std::vector<std::uint32_t>{10, 15, 20}));
    EXPECT_EQ(back->keyFrameFramesOfType(kKeyframeWhiteBalance), (std::vector<std::uint32_t>{5}));
    auto k = back->keyFrameValuesOfType(kKeyframePrimaries, 15);
    EXPECT_FLOAT_EQ(float(static_cast<KeyframePrimaries&>(*k).contrast()), 1.0f);
    // The numbers put in here (0.75, 1.25, 1.5 and the mix 1.0) are exact in single precision, so
    // the passage through the stream does not alter them and a plain comparison works.
    EXPECT_EQ(back->currentData()->metadata().at("CTLp"), stored);
    auto w = back->keyFrameValuesOfType(kKeyframeWhiteBalance, 5);
    EXPECT_FLOAT_EQ(float(static_cast<KeyframeWhiteBalance&>(*w).redWbal()), 1.5f);
    EXPECT_TRUE(back->properties().haveWBKeyframes);
    EXPECT_TRUE(back->properties().havePrimaryKeyframes);
}

// Keyframes belong to the main picture; an eye stores differences that are applied on top of
// whatever the keyframes give at the play head.
TEST_F(KeyframeTest, AnEyeSeesTheKeyframesThroughItsOffsets)
{
    qb::MetadataDictionary md;
    md.addObject(Value(qb::Data(kGuidBytes.begin(), kGuidBytes.end())), "GUID");
    md.addObject(Value(qb::Array{primaries(1010, 0.0), primaries(1020, 1.0)}), "CTLp");
    md.addObject(Value(qb::Dictionary{{"CTRS", Value(0.25)},
                                      {"EXPS", Value(0.5)},
                                      {"RGBO", Value(qb::Array{Value(0.01), Value(0.0), Value(0.0)})}}),
                 "COL1");
    auto s = storyboardClip(md.metaDataData());
    s->setValue(Value(1), "eyeChoice");
    s->moveToFrame(15);
    // Contrast is added: the keyframes give 0.5 at frame 15 and the eye holds 0.25, which makes
    // 0.75. Exposure is multiplied: the keyframes' 1.0 times the eye's 0.5 is 0.5.
    EXPECT_DOUBLE_EQ(number(*s, "contrast"), 0.25 + 0.5);
    EXPECT_DOUBLE_EQ(number(*s, "exposure"), 0.5);
    // The eye holds a plain difference: 0.01 over the keyframes' lift of 0.
    EXPECT_NEAR(number(*s, "redLift"), 0.01, 1e-9);
    // Back on the main picture the same frame shows the bare mix, so looking through an eye has
    // not written its offsets into the keyframes.
    s->setValue(Value(0), "eyeChoice");
    s->moveToFrame(15);
    EXPECT_DOUBLE_EQ(number(*s, "contrast"), 0.5);
    EXPECT_DOUBLE_EQ(number(*s, "redLift"), 0.0);
}

// Each faulty entry is dropped by itself; the valid ones before and after it still load.
TEST_F(KeyframeTest, MalformedStoredKeyframesAreSkipped)
{
    auto wb = [](std::uint32_t frame, qb::Array wbal, qb::Array ctlp = {Value(std::int64_t{0x42575043}), Value(0)}) {
        return Value(qb::Dictionary{{"CTLPData", Value(std::move(ctlp))},
                                    {"UFRM", Value(std::int64_t{frame})},
                                    {"WBAL", Value(std::move(wbal))}});
    };
    // Both middle elements are 3.0, the value later read back as green, so this data does not tell
    // which of the two supplies it.
    const qb::Array four = {Value(2.0), Value(3.0), Value(3.0), Value(4.0)};
    qb::MetadataDictionary md;
    md.addObject(Value(qb::Data(kGuidBytes.begin(), kGuidBytes.end())), "GUID");
    // Frames 30 and 10 are valid and stand in reverse order. The four others each break one rule,
    // so loosening a single check would add a frame to the expected pair.
    md.addObject(Value(qb::Array{
                     wb(1030, four),
                     wb(1010, four),
                     wb(1020, {Value(1.0), Value(1.0), Value(1.0)}),                      // three elements
                     wb(1040, four, {Value(std::int64_t{0x42575043})}),                    // short CTLPData
                     wb(1050, four, {Value(std::int64_t{0x11223344}), Value(0)}),          // unknown type
                     Value(qb::Dictionary{{"CTLPData", Value(qb::Array{Value(std::int64_t{0x42575043}), Value(0)})},
                                          {"WBAL", Value(four)}}),                         // no UFRM
                 }),
                 "CTLp");
    auto s = storyboardClip(md.metaDataData());
    EXPECT_EQ(s->keyFrameFramesOfType(kKeyframeWhiteBalance), (std::vector<std::uint32_t>{10, 30}));
    auto k = s->keyFrameValuesOfType(kKeyframeWhiteBalance, 10);
    EXPECT_DOUBLE_EQ(static_cast<KeyframeWhiteBalance&>(*k).greenWbal(), 3.0);
}

// Taking away the last keyframe has to clear the group's flag and drop the stored key altogether,
// not leave an empty list behind.
TEST_F(KeyframeTest, RemovingTheOnlyKeyframeClearsTheGroupAndTheStoredList)
{
    auto s = storyboardClip();
    keyAt(*s, kKeyframePrimaries, 5, 0.5);
    EXPECT_TRUE(s->properties().havePrimaryKeyframes);
    EXPECT_TRUE(s->currentData()->metadata().count("CTLp"));
    // Removal acts on the keyframe under the play head, so the position is set first.
    s->moveToFrame(5);
    s->keyFrameIndicatorOfType(kKeyframePrimaries, 5);
    ASSERT_EQ(s->setValue(Value(std::int64_t{kKeyframePrimaries}), "removeKeyframe"), KeyStatus::ok);
    EXPECT_FALSE(s->properties().havePrimaryKeyframes);
    EXPECT_FALSE(s->currentData()->metadata().count("CTLp"));
    // The values come back from the stored metadata: the edit made before the keyframe.
    EXPECT_DOUBLE_EQ(number(*s, "contrast"), 0.5);
    // A group without keyframes cannot be switched on.
    s->setValue(Value(true), "havePrimaryKeyframes");
    EXPECT_FALSE(s->properties().havePrimaryKeyframes);
}

TEST_F(KeyframeTest, ClearingAllKeyframesEmptiesEveryGroup)
{
    auto s = storyboardClip(withKeyframes({primaries(1010, 0.0), primaries(1020, 1.0)}));
    // Primaries come from stored data, these two groups from edits, so clearing has to cover both
    // origins.
    keyAt(*s, kKeyframe3D, 4, 0);
    keyAt(*s, kKeyframeFraming, 6, 0);
    ASSERT_TRUE(s->properties().have3DKeyframes && s->properties().haveFramingKeyframes);
    s->setValue(Value(true), "clearAllKeyframes");
    for (auto type : {kKeyframePrimaries, kKeyframe3D, kKeyframeWhiteBalance, kKeyframeFraming})
        EXPECT_TRUE(s->keyFrameFramesOfType(type).empty()) << type;
    EXPECT_FALSE(s->currentData()->metadata().count("CTLp"));
    EXPECT_FALSE(s->properties().havePrimaryKeyframes || s->properties().have3DKeyframes ||
                 s->properties().haveFramingKeyframes);
    ASSERT_TRUE(owner.userData);
    // Loading the stored bytes afresh shows that the list is gone from the stream as well as from
    // memory.
    FakeOwner other(false);
    EXPECT_FALSE(ZV_QBMetadataStateParser::initWithData(owner.userData, &other)->currentData()->metadata().count("CTLp"));
}

TEST_F(KeyframeTest, ClipsWithoutUniqueFrameNumbersHideKeyframes)
{
    owner.firstUniqueFrame.reset();
    auto s = storyboardClip();
    // The owner's default first unique frame is 1: keyframes are offered.
    EXPECT_FALSE(s->properties().hidekeyframes);
    // This parser has neither owner nor metadata, so there is no unique frame number to place a
    // keyframe by.
    ZV_QBMetadataStateParser bare;
    bare.refreshKeyframesFromMetadata();
    EXPECT_TRUE(bare.properties().hidekeyframes);
}

// ---- undo

TEST_F(KeyframeTest, ADragIsOneUndoStepUnlessItPauses)
{
    auto s = storyboardClip();
    // The five edits span 1.6 s, yet each gap is 0.4 s and they stay one step. The loop ends with
    // another 0.4 s, so the extra 0.2 s below makes a gap of 0.6 s, which starts a second step.
    for (int i = 0; i < 5; ++i) {
        s->setValue(Value(1.0 + i / 10.0), "contrast");
        clock.advance(400ms);
    }
    EXPECT_EQ(s->undoCount(), 1u);
    clock.advance(200ms);  // a pause of 0.6 s
    s->setValue(Value(2.0), "contrast");
    EXPECT_EQ(s->undoCount(), 2u);
    // The clock stands still here, but the key changes with each edit. Each change opens a step: 2
    // + 4 = 6.
    for (int i = 0; i < 4; ++i) s->setValue(Value(1.0 + i), i % 2 ? "saturation" : "exposure");
    EXPECT_EQ(s->undoCount(), 6u);

    s->undo();
    EXPECT_EQ(s->redoCount(), 1u);
    // Navigation is never captured and keeps the redo stack.
    s->setValue(Value(0), "eyeChoice");
    s->setValue(Value(std::int64_t{kKeyframePrimaries}), "previousKeyframe");
    EXPECT_EQ(s->undoCount(), 5u);
    EXPECT_EQ(s->redoCount(), 1u);
}

// A new user edit would discard the redo stack, so value changes that the parser makes by itself
// must not pass for one.
TEST_F(KeyframeTest, PlayHeadMovesAndLoadsKeepTheRedoStack)
{
    auto s = storyboardClip(withKeyframes({primaries(1010, 0.0), primaries(1020, 1.0)}));
    clock.advance(1s);
    s->setValue(Value(0.5), "saturation");
    s->undo();
    ASSERT_EQ(s->redoCount(), 1u);
    const auto steps = s->undoCount();
    // Keyframe values pushed at the play head and a full reload are not user edits.
    s->moveToFrame(15);
    s->moveToFrame(25);
    s->loadFromCurrent();
    EXPECT_EQ(s->redoCount(), 1u);
    EXPECT_EQ(s->undoCount(), steps);
    s->redo();
    EXPECT_EQ(s->redoCount(), 0u);
}

// A merge touches the main values and both eyes but has to undo and redo as a unit.
TEST_F(KeyframeTest, MergeIsOneStepLeavesTheSetWholeAndUndoRestoresBothEyes)
{
    auto s = storyboardClip();
    ASSERT_FALSE(s->properties().clipIs3D);
    // The second argument of 2 makes the clip stereo; the fixture's own owner gives a clip that is
    // not.
    FakeOwner stereoOwner(false, 2);
    auto stereo = ZV_QBMetadataStateParser::initWithData(defaultBytes(), &stereoOwner);
    stereo->setClock(clock);
    ASSERT_TRUE(stereo->properties().clipIs3D);
    const EyeMetadataSet before = stereo->currentMetadata();

    EyeMetadataSet preset;
    // The main part carries an empty COL1 while the left eye comes separately. The separate set
    // has to win, or the left contrast of 0.2 would be lost.
    preset.mainEye = qb::Dictionary{{"SATU", Value(0.4)}, {"COL1", Value(qb::Dictionary{})}};
    preset.leftEye = qb::Dictionary{{"CTRS", Value(0.2)}};
    preset.rightEye = qb::Dictionary{{"DZOM", Value(1.1)}};
    const EyeMetadataSet copy = preset;
    stereo->mergeMetadata(preset);
    EXPECT_EQ(preset, copy) << "the caller's set is not changed";
    EXPECT_EQ(stereo->undoCount(), 1u);
    EXPECT_NEAR(number(*stereo, "saturation"), 0.4, 1e-6);
    EXPECT_EQ(stereo->currentDataLeft()->metadata().at("CTRS"), Value(0.2));
    EXPECT_EQ(stereo->currentDataRight()->metadata().at("DZOM"), Value(1.1));
    const EyeMetadataSet after = stereo->currentMetadata();

    stereo->undo();
    // Comparing whole dictionaries also catches keys that the merge added and the undo left
    // behind.
    EXPECT_EQ(stereo->currentDataLeft()->metadata(), *before.leftEye);
    EXPECT_EQ(stereo->currentDataRight()->metadata(), *before.rightEye);
    EXPECT_NEAR(number(*stereo, "saturation"), 1.0, 1e-6);
    stereo->redo();
    EXPECT_EQ(stereo->currentDataLeft()->metadata(), *after.leftEye);
    EXPECT_EQ(stereo->currentDataRight()->metadata(), *after.rightEye);
    EXPECT_NEAR(number(*stereo, "saturation"), 0.4, 1e-6);

    // Eye sets pasted onto a clip that is not stereo change nothing of the eyes.
    s->mergeMetadata(preset);
    EXPECT_FALSE(s->currentDataLeft()->metadata().count("CTRS"));
}

// An eye missing from the set means "leave it", not "clear it".
TEST_F(KeyframeTest, SnapshotWithoutAnEyeKeepsThatEye)
{
    auto s = storyboardClip();
    EyeMetadataSet set;
    set.mainEye = qb::Dictionary{{"CTRS", Value(1.5)}};
    set.leftEye = qb::Dictionary{{"CTRS", Value(0.25)}};
    s->setCurrentMetadata(set);
    EXPECT_EQ(s->currentDataLeft()->metadata().at("CTRS"), Value(0.25));
    EXPECT_TRUE(s->currentDataRight()->metadata().empty());
    // An eye without values still gets an entry in the main data, a NOPP placeholder of four zero
    // bytes, while the eye's own dictionary stays empty.
    EXPECT_EQ(s->currentData()->metadata().at("COL2"), Value(qb::Dictionary{{"NOPP", Value(qb::Data(4, 0))}}));
    EXPECT_DOUBLE_EQ(number(*s, "contrast"), 1.5);
}

// Without owner or loaded data the parser still answers a full set of values.
TEST_F(KeyframeTest, DefaultsOfAFreshClip)
{
    ZV_QBMetadataStateParser s;
    const EyeMetadataSet d = s.currentMetadataWithDefaults();
    EXPECT_EQ(d.mainEye->at("ECRV"), Value(88577));
    EXPECT_EQ(d.mainEye->at("CTRS"), Value(1.0));
    // An eye's neutral contrast is 0.0 because it is added to the main value, whose neutral is
    // 1.0.
    EXPECT_EQ(d.leftEye->at("CTRS"), Value(0.0));
    // The eyes appear twice, as sets of their own and nested in the main dictionary, and the two
    // forms must agree.
    EXPECT_EQ(d.mainEye->at("COL1"), Value(*d.leftEye));
    EXPECT_EQ(d.mainEye->at("COL2"), Value(*d.rightEye));
    // Every default can be stored.
    qb::MetadataDictionary md;
    // addObject tells by its result whether it accepts a value for a tag, so a default of the
    // wrong kind shows up here with its tag.
    for (const auto& [tag, v] : *d.mainEye) EXPECT_TRUE(md.addObject(v, tag)) << tag;
}

}  // namespace
}  // namespace ctest
