// The correction groups' setters: where each value is stored (main data, an eye, the keyframe
// under the play head), the processing switches, the temperature conversion, the picker, the
// display override and the write-backs an edit costs.

#include "libs/corrections/testing/CorrectionsTestSupport.h"

#include "libs/corrections/QBHDKelvinRGBConvert.h"
#include "libs/corrections/StereoStateHook.h"
#include "libs/metadata/OverrideUpdate.h"

#include <cmath>

namespace ctest {
namespace {

using qb::Value;

// Reads an array value as doubles. An element that is no number becomes NAN, so the others keep
// their positions and a comparison with the bad one fails. A value that is no array gives an empty
// vector, so a caller that indexes the result must know that the tag holds an array.
std::vector<double> nums(const Value& v)
{
    std::vector<double> out;
    if (v.array())
        for (const Value& x : *v.array()) out.push_back(x.toDouble().value_or(NAN));
    return out;
}

Value list(std::initializer_list<double> v)
{
    qb::Array a;
    for (double d : v) a.emplace_back(d);
    return Value(std::move(a));
}

// Fixture for the setter tests. clip() builds a parser on a fresh FakeOwner, set() edits through
// the key interface, and main() and tag() look at what landed in the main data. Each clip() call
// replaces the owner, so a test that makes a second parser reads `owner` for the newer one and
// leaves the older parser alone.
class GroupsTest : public CorrectionsTest {
protected:
    // A storyboard clip holding `tags`; its first frame has unique frame number 1000.
    std::unique_ptr<ZV_QBMetadataStateParser> clip(const qb::Dictionary& tags = {}, std::uint32_t streams = 1)
    {
        owner = std::make_unique<FakeOwner>(false, streams);
        qb::MetadataDictionary md;
        md.addObject(Value(qb::Data(kGuidBytes.begin(), kGuidBytes.end())), "GUID");
        // A tag the dictionary refuses would leave the clip without its starting value, so it is
        // reported here by name rather than as a puzzling mismatch later.
        for (const auto& [tag, v] : tags) EXPECT_TRUE(md.addObject(v, tag)) << tag;
        auto s = ZV_QBMetadataStateParser::initWithData(md.metaDataData(), owner.get());
        // The count starts after loading, so the tests count the write-backs of their own edits
        // and none from the parser's construction.
        owner->stores = 0;
        return s;
    }
    static void set(ZV_QBMetadataStateParser& s, std::string_view key, const Value& v)
    {
        // Insists on acceptance, so keys that must be refused are tested with setValue directly. A
        // fatal assertion in a helper returns from the helper alone: the test is marked failed but
        // runs on.
        ASSERT_EQ(s.setValue(v, key), KeyStatus::ok) << key;
    }
    static qb::Dictionary main(const ZV_QBMetadataStateParser& s) { return s.currentData()->metadata(); }
    // A missing tag and a tag that is no number both come back empty, so "absent before and after"
    // compares equal and a test need not know whether a clip starts with the tag.
    static std::optional<double> tag(const qb::Dictionary& d, std::string_view t)
    {
        auto it = d.find(t);
        return it == d.end() ? std::nullopt : it->second.toDouble();
    }
    // addKeyframe takes only the type and places the keyframe at the play head, hence the move
    // first. The play head stays on `frame` afterwards, so an edit that follows lands on the new
    // keyframe.
    void keyAt(ZV_QBMetadataStateParser& s, std::uint32_t type, std::uint32_t frame)
    {
        s.moveToFrame(frame);
        set(s, "addKeyframe", Value(std::int64_t{type}));
    }

    // The parser gets this as a raw pointer. As a fixture member it outlives the parsers that are
    // local to a test body.
    std::unique_ptr<FakeOwner> owner;
};

TEST_F(GroupsTest, MasterAndChannelsSpreadIntoEachOtherWithOneWriteBack)
{
    auto s = clip();
    set(*s, "redGain", Value(1.3));
    EXPECT_DOUBLE_EQ(number(*s, "redGain"), 1.3);
    // The master is the mean of the channels: (1.3 + 1.0 + 1.0) / 3 = 1.1.
    EXPECT_NEAR(number(*s, "masterGain"), 1.1, 1e-12);
    EXPECT_EQ(nums(main(*s).at("RGBG")), (std::vector<double>{1.3, 1.0, 1.0}));
    EXPECT_EQ(owner->stores, 1) << "the master, the switch and the channel are one write-back";

    auto t = clip({{"RGBG", list({1.0, 0.2, 1.0})}});
    const double m = number(*t, "masterGain");
    set(*t, "masterGain", Value(m + 2.5));
    // A master edit adds its change to each channel and does not scale them: with 2.5 more, red
    // goes from 1.0 to 3.5 and green from 0.2 to 2.7, keeping their distance.
    EXPECT_NEAR(number(*t, "redGain"), 3.5, 1e-6);
    EXPECT_NEAR(number(*t, "greenGain"), 2.7, 1e-6);
    set(*t, "masterGain", Value(m + 3.5));
    // One more step of 1.0 would take red from 3.5 to 4.5. The hold applies to the stored array as
    // well as to the value read back.
    EXPECT_DOUBLE_EQ(number(*t, "redGain"), 4.0) << "spread gains are held to 4";
    EXPECT_EQ(nums(main(*t).at("RGBG"))[0], 4.0);
    // clip() made a new owner for the second parser, so these are its two master edits and the red
    // edit above is not among them.
    EXPECT_EQ(owner->stores, 2);
}

TEST_F(GroupsTest, AnEyeStoresItsValuesRelativeToTheMain)
{
    struct Row {
        std::int32_t eye;
        const char* key;
        double value;
        const char* tag;
        std::size_t index;  // in an array tag
        double stored;
    };
    const Row rows[] = {
        {2, "redGain", 1.0, "RGBG", 0, 0.5},      // a ratio to the main gain 2.0
        {2, "redLift", 0.3, "RGBO", 0, 0.2},      // a difference to the main lift 0.1
        {1, "contrast", 1.5, "CTRS", 0, 0.3},     // difference to 1.2
        {1, "exposure", 1.0, "EXPS", 0, 0.5},     // ratio to 2.0
        {2, "vertical3D", 0.5, "VOFF", 0, 0.3},   // difference to 0.2
        {2, "diffZoom", 1.1, "DZOM", 0, 1.05},    // difference to 1.05, plus 1
        {1, "red", 1.5, "WBAL", 0, 0.75},         // ratio to 2.0
    };
    for (const Row& r : rows) {
        // The main values are kept away from neutral so that a ratio, a difference and a plain
        // copy give different numbers. With a main gain of 1, a ratio could not be told from the
        // value itself. The second stream gives the clip its eyes.
        auto s = clip({{"RGBG", list({2, 2, 2})},
                       {"RGBO", list({0.1, 0.1, 0.1})},
                       {"CTRS", Value(1.2)},
                       {"EXPS", Value(2.0)},
                       {"VOFF", Value(0.2)},
                       {"DZOM", Value(1.05)},
                       {"WBAL", list({2, 1, 1, 1})}},
                      2);
        set(*s, "eyeChoice", Value(r.eye));
        set(*s, r.key, Value(r.value));
        const auto* eye = r.eye == 2 ? s->currentDataRight() : s->currentDataLeft();
        ASSERT_NE(eye, nullptr);
        const auto d = eye->metadata();
        ASSERT_TRUE(d.count(r.tag)) << r.key;
        const double stored = d.at(r.tag).array() ? nums(d.at(r.tag))[r.index] : *d.at(r.tag).toDouble();
        EXPECT_NEAR(stored, r.stored, 1e-6) << r.key;  // the store keeps single precision
        // Choosing the eye costs no write-back of its own; the single one belongs to the value
        // edit.
        EXPECT_EQ(owner->stores, 1) << r.key;
        // The eye travels inside the main data.
        EXPECT_TRUE(main(*s).at(r.eye == 2 ? "COL2" : "COL1").dictionary()->count(r.tag)) << r.key;
    }
}

TEST_F(GroupsTest, EditsOnAKeyframeChangeTheKeyframeAndOffItTheClip)
{
    struct Row {
        std::uint32_t type;
        const char* key;
        const char* tag;
        std::size_t index;  // in the keyframe's values
    };
    const Row rows[] = {
        {kKeyframePrimaries, "contrast", "CTRS", 11},
        {kKeyframePrimaries, "sharpness", "BLSH", 12},
        {kKeyframeWhiteBalance, "red", "WBAL", 0},
        {kKeyframeFraming, "zoom", "ZOOM", 2},
        {kKeyframe3D, "keystone", "KYST", 4},
    };
    for (const Row& r : rows) {
        auto s = clip();
        keyAt(*s, r.type, 10);
        // Taken after the keyframe exists but before the edit, so a tag that adding the keyframe
        // may have written does not count as a change.
        const auto before = tag(main(*s), r.tag);
        s->moveToFrame(10);
        set(*s, r.key, Value(1.7));
        EXPECT_EQ(tag(main(*s), r.tag), before) << r.key << ": the clip's own value stays";
        EXPECT_DOUBLE_EQ(s->keyFrameValuesOfType(r.type, 10)->value(r.index), 1.7) << r.key;
        // The list reached the stored user data.
        FakeOwner reread(false);
        // Loads the stored bytes into a second parser with its own owner, so the check sees what
        // was written out and not the first parser's memory.
        auto back = ZV_QBMetadataStateParser::initWithData(owner->userData, &reread);
        // Compared as float because the stored form keeps single precision: 1.7 does not come back
        // as the same double.
        EXPECT_FLOAT_EQ(float(back->keyFrameValuesOfType(r.type, 10)->value(r.index)), 1.7f) << r.key;

        // Frame 11 holds no keyframe although the group has one at 10, so the same key now writes
        // to the clip's own data.
        s->moveToFrame(11);
        set(*s, r.key, Value(1.9));
        const auto d = main(*s);
        ASSERT_TRUE(d.count(r.tag)) << r.key;
        // Of these tags white balance is stored as an array with red first; the others are plain
        // numbers.
        EXPECT_DOUBLE_EQ(d.at(r.tag).array() ? nums(d.at(r.tag))[0] : *d.at(r.tag).toDouble(), 1.9) << r.key;
        EXPECT_DOUBLE_EQ(s->keyFrameValuesOfType(r.type, 10)->value(r.index), 1.7) << r.key;
    }
}

// The temperature shown is the white-balance keyframes' at the play head: typed on one keyframe,
// it is that keyframe's as typed wherever the play head comes back to it or holds it, and between
// two a blend of what was typed on them. A keyframe set after another starts from the held value, tint and all, so a new
// temperature typed there takes no stray tint.
TEST_F(GroupsTest, TheTemperatureFollowsTheWhiteBalanceKeyframesAtThePlayHead)
{
    auto s = clip();
    const auto shown = [](const ZV_QBMetadataStateParser& p) {
        return std::pair(*p.valueForKey("kelvin")->toDouble(), *p.valueForKey("tint")->toDouble());
    };
    // Value 2 is skipped: the white-balance values run red, green, green, blue, so blue is at
    // index 3.
    const auto gains = [](ZV_QBMetadataStateParser& p, std::uint32_t frame) {
        const auto k = p.keyFrameValuesOfType(kKeyframeWhiteBalance, frame);
        kelvinRGB rgb;
        rgb.red() = k->value(0);
        rgb.green() = k->value(1);
        rgb.blue() = k->value(3);
        return rgb;
    };
    // The temperature the white-balance keyframes' gains at `frame` come to.
    const auto keyed = [&](ZV_QBMetadataStateParser& p, std::uint32_t frame) {
        double t = 0, tint = 0;
        EXPECT_TRUE(QBHDKelvinRGBConvert().getKelvinTintFromRGB(gains(p, frame), &t, &tint));
        return std::pair(t, tint);
    };
    keyAt(*s, kKeyframeWhiteBalance, 10);
    set(*s, "kelvin", Value(3000.0));
    // Frame 30 lies past the only keyframe, so the value set at 10 is held there.
    s->moveToFrame(30);
    EXPECT_EQ(shown(*s), std::pair(3000.0, 0.0)) << "held after the last keyframe, as typed";
    set(*s, "addKeyframe", Value(std::int64_t{kKeyframeWhiteBalance}));
    EXPECT_EQ(shown(*s), std::pair(3000.0, 0.0)) << "the new keyframe starts from the held value";
    set(*s, "kelvin", Value(9500.0));
    EXPECT_EQ(shown(*s), std::pair(9500.0, 0.0));
    // The displayed pair alone could hide a leftover tint, so the gains themselves are checked
    // against 9500 K with tint 0.
    EXPECT_TRUE(QBHDKelvinRGBConvert().gainsComeFrom(9500, 0, gains(*s, 30))) << "no stray tint in the new keyframe";

    // The same from what the clip stored, as on its next visit.
    FakeOwner reread(false);
    auto back = ZV_QBMetadataStateParser::initWithData(owner->userData, &reread);
    ASSERT_TRUE(back);
    // The live parser and the one loaded from stored data must agree, which shows that what was
    // typed on each keyframe is stored with it and does not live only in memory.
    for (ZV_QBMetadataStateParser* p : {s.get(), back.get()}) {
        // The frames jump back and forth, so a temperature left over from the previous stop would
        // show. Frame 0 precedes the first keyframe and takes its 3000 K; frame 40 follows the
        // last and takes its 9500 K.
        const struct {
            std::uint32_t frame;
            std::pair<double, double> typed;
        } held[] = {{10, {3000, 0}}, {40, {9500, 0}}, {0, {3000, 0}}, {30, {9500, 0}}};
        for (const auto& h : held) {
            p->moveToFrame(h.frame);
            EXPECT_EQ(shown(*p), h.typed) << "at frame " << h.frame;
        }
        // Between the keyframes, a blend of what was typed on them: the blended gains alone come
        // to a tint that neither keyframe has.
        p->moveToFrame(20);
        // Guards the next check: if the blended gains came to almost no tint by themselves, a
        // displayed tint of 0 would prove nothing about blending the typed values.
        ASSERT_GT(std::abs(keyed(*p, 20).second), 1.0);
        EXPECT_EQ(shown(*p).second, 0.0) << "between two keyframes of tint 0";
        EXPECT_GT(shown(*p).first, 3500);
        EXPECT_LT(shown(*p).first, 9000);
        // Frame 20 is midway between 10 and 30, so the blend is (3000 + 9500) / 2 = 6250.
        EXPECT_NEAR(shown(*p).first, 6250, 1) << "halfway, as the gains are blended";
    }
}

// What is typed is what reads back: at once, after undo and redo, and from what the clip stored
// (its next visit). The gains alone cannot say it: 3000 K holds red at its lowest gain, and the
// way back through the table is coarse and whole-numbered.
TEST_F(GroupsTest, TheTemperatureAndTintReadBackAsTyped)
{
    const auto shown = [](const ZV_QBMetadataStateParser& p) {
        return std::pair(*p.valueForKey("kelvin")->toDouble(), *p.valueForKey("tint")->toDouble());
    };
    const std::pair<double, double> rows[] = {{3000, 0},  {3000, -20}, {2500, 15},    {5500, 0},
                                              {6500, -30}, {9500, 0},  {12000, 42.5}, {15000, -100}};
    for (const auto& typed : rows) {
        SCOPED_TRACE(testing::Message() << typed.first << " K, tint " << typed.second);
        auto s = clip({{"WBAL", list({1, 1, 1, 1})}});
        // The pair that the neutral gains come to, which is what undoing both edits must bring
        // back.
        const auto before = shown(*s);
        set(*s, "kelvin", Value(typed.first));
        set(*s, "tint", Value(typed.second));
        // Two separate edits were made, so the tint edit must build on the temperature just typed
        // and not on one worked out again from the gains.
        EXPECT_EQ(shown(*s), typed);
        const auto w = nums(main(*s).at("WBAL"));
        kelvinRGB stored;
        stored.red() = w[0], stored.green() = w[1], stored.blue() = w[3];
        // Reading back as typed is not enough: the stored gains must also be the ones that this
        // temperature and tint produce, or picture and display would disagree.
        EXPECT_TRUE(QBHDKelvinRGBConvert().gainsComeFrom(typed.first, typed.second, stored)) << "the gains are the typed";

        while (s->canUndo()) s->undo();
        // Undo has to restore the displayed pair along with the gains.
        EXPECT_EQ(shown(*s), before);
        while (s->canRedo()) s->redo();
        EXPECT_EQ(shown(*s), typed) << "after undo and redo";

        FakeOwner reread(false);
        auto back = ZV_QBMetadataStateParser::initWithData(owner->userData, &reread);
        ASSERT_TRUE(back);
        EXPECT_EQ(shown(*back), typed) << "from what the clip stored";
    }
}

// Gains that no typed temperature set show what they come to, as they always did: gains stored
// without a note (an older project), a gain changed after typing, a note the gains no longer
// match (gains pasted or from a preset).
TEST_F(GroupsTest, GainsSetOtherwiseShowWhatTheyComeTo)
{
    const auto shown = [](const ZV_QBMetadataStateParser& p) {
        return std::pair(*p.valueForKey("kelvin")->toDouble(), *p.valueForKey("tint")->toDouble());
    };
    const QBHDKelvinRGBConvert c;
    const auto comesTo = [&](double r, double g, double b) {
        kelvinRGB rgb;
        rgb.red() = r, rgb.green() = g, rgb.blue() = b;
        double k = 0, t = 0;
        EXPECT_TRUE(c.getKelvinTintFromRGB(rgb, &k, &t));
        return std::pair(k, t);
    };
    kelvinRGB of3000;
    c.getRGBfromKelvinTint(3000, 0, of3000);
    // Narrowed to float first because the store keeps single precision. The expected temperature
    // is then worked out from the same numbers the parser loads, and the pairs can be compared
    // exactly.
    const float r = float(of3000.red()), g = float(of3000.green()), b = float(of3000.blue());
    auto older = clip({{"WBAL", list({r, g, g, b})}});
    EXPECT_EQ(shown(*older), comesTo(r, g, b));
    EXPECT_NE(shown(*older).first, 3000) << "the gains alone do not say 3000 K";

    auto s = clip({{"WBAL", list({1, 1, 1, 1})}});
    set(*s, "kelvin", Value(3000.0));
    // WBKT is the note that holds the typed temperature and tint beside the gains. Its presence is
    // asserted here so that its absence after the gain edit means something.
    ASSERT_TRUE(main(*s).count("WBKT"));
    set(*s, "green", Value(1.2));
    // Red and blue still hold what 3000 K gave them, so they are read from the parser; only green
    // is the value just typed.
    EXPECT_EQ(shown(*s), comesTo(s->properties().red, 1.2, s->properties().blue));
    EXPECT_FALSE(main(*s).count("WBKT")) << "a gain edit leaves no note";

    // The note claims 3000 K while the gains are neutral. The gains win, and the display shows
    // what 1, 1, 1 come to.
    auto stale = clip({{"WBAL", list({1, 1, 1, 1})}, {"WBKT", list({3000, 0})}});
    EXPECT_EQ(shown(*stale), comesTo(1, 1, 1));
}

TEST_F(GroupsTest, HorizontalOffsetWithTheKeyframeElsewhereIsStoredLikeItsSiblings)
{
    auto s = clip({}, 2);
    keyAt(*s, kKeyframe3D, 10);
    s->moveToFrame(11);
    // The group's active keyframe is the one at 10, not the play head's.
    ASSERT_EQ(s->keyFrameIndicatorOfType(kKeyframe3D, 10) & 1, 1u);
    set(*s, "horizontal3D", Value(0.4));
    set(*s, "vertical3D", Value(0.3));
    // With no keyframe under the play head both offsets belong in the clip's main data, even
    // though the group's keyframe at 10 is marked active.
    EXPECT_EQ(tag(main(*s), "HOFF"), 0.4);
    EXPECT_EQ(tag(main(*s), "VOFF"), 0.3);
}

TEST_F(GroupsTest, PlayHeadMovesBetweenKeyframesStoreNothing)
{
    auto s = clip({}, 2);
    s->moveToFrame(10);
    set(*s, "sharpness", Value(0.0));
    set(*s, "addKeyframe", Value(std::int64_t{kKeyframePrimaries}));
    set(*s, "addKeyframe", Value(std::int64_t{kKeyframe3D}));
    s->moveToFrame(20);
    set(*s, "addKeyframe", Value(std::int64_t{kKeyframePrimaries}));
    set(*s, "addKeyframe", Value(std::int64_t{kKeyframe3D}));
    set(*s, "sharpness", Value(1.0));
    set(*s, "horizontal3D", Value(1.0));
    // Both the content and the write-back count are recorded after the last edit, so whatever
    // changes from here on comes from moving the play head.
    const auto stored = main(*s);
    const int stores = owner->stores;
    // The stops cover a blend between the keyframes, a keyframe itself, the stretch after the last
    // one and the stretch before the first.
    for (std::uint32_t f : {15u, 12u, 20u, 25u, 5u}) s->moveToFrame(f);
    s->moveToFrame(15);
    // Frame 15 is halfway between 10 and 20, where sharpness is 0 and 1. The value follows the
    // play head, so the unchanged count below is not due to nothing having moved.
    EXPECT_NEAR(number(*s, "sharpness"), 0.5, 1e-12);
    EXPECT_NEAR(number(*s, "horizontal3D"), 0.5, 1e-12);
    EXPECT_EQ(owner->stores, stores);
    EXPECT_EQ(main(*s), stored);
}

TEST_F(GroupsTest, ProcessingSwitchesFollowTheGroupSwitches)
{
    auto s = clip();
    struct Row {
        const char* key;
        bool on;
        std::int64_t prcs;
    };
    // The rows build on each other in one parser, so their order matters. Look owns bit 0x8, white
    // balance 0x4, primaries 0x22, framing 0x800 and 3D 0x200. Primaries off, for example, takes
    // 0xFFFB to 0xFFD9, and the last row sets 0x4 again, taking 0xF5D1 to 0xF5D5.
    const Row rows[] = {
        {"enableLook", true, 0xFFFF},   {"enableWB", false, 0xFFFB},       {"enablePrimaries", false, 0xFFD9},
        {"enableLook", false, 0xFFD1},  {"enableFraming", false, 0xF7D1},  {"enable3DCorrection", false, 0xF5D1},
        {"enableWB", true, 0xF5D5},
    };
    for (const Row& r : rows) {
        set(*s, r.key, Value(r.on));
        EXPECT_EQ(main(*s).at("PRCS"), Value(r.prcs)) << r.key;
    }
    // A missing word reads as every group off.
    auto t = clip();
    // The first call has the missing word to fill in and reports a change; the second finds it up
    // to date and reports none.
    EXPECT_TRUE(t->updatePRCS());
    EXPECT_FALSE(t->updatePRCS());
}

TEST_F(GroupsTest, TemperatureAndTintConvertBothWays)
{
    QBHDKelvinRGBConvert c;
    struct Row {
        double kelvin, tint, start, r, g, b;
    };
    // The gains average the starting value, as 0.8699 + 0.9762 + 1.1539 = 3.0 shows for 5500 K. At
    // 3200 K red is held at its lowest gain, 0.4, so that row averages about 1.04 instead.
    const Row rows[] = {
        {6500, 0, 1, 1.0001, 1.0, 0.9999},     {5500, 0, 1, 0.8699, 0.9762, 1.1539},
        {3200, 0, 1, 0.4, 0.7709, 1.9522},     {6500, 50, 1, 0.5596, 1.4764, 0.964},
        {6500, 0, 2, 2.0003, 2.0, 1.9997},  // the average of the gains carries over
    };
    for (const Row& r : rows) {
        kelvinRGB rgb;
        // The gains are input as well as output: their average sets the overall level of the
        // result, so they must be filled in before the call.
        rgb.red() = rgb.green() = rgb.blue() = r.start;
        ASSERT_TRUE(c.getRGBfromKelvinTint(r.kelvin, r.tint, rgb));
        EXPECT_NEAR(rgb.red(), r.r, 1e-4) << r.kelvin << " " << r.tint;
        EXPECT_NEAR(rgb.green(), r.g, 1e-4) << r.kelvin << " " << r.tint;
        EXPECT_NEAR(rgb.blue(), r.b, 1e-4) << r.kelvin << " " << r.tint;
    }
    // Every table entry within the limits gives back its own gains (their direction; the
    // average carries over).
    for (int r = 0; r < QBHDKelvinRGBConvert::kGrid; r += 3)
        for (int g = 0; g < QBHDKelvinRGBConvert::kGrid; g += 3)
            for (int b = 0; b < QBHDKelvinRGBConvert::kGrid; b += 3) {
                const auto& e = QBHDKelvinRGBConvert::lut(r, g, b);
                // Entries at the ends of the temperature and tint ranges are passed over, since a
                // value held at a limit no longer identifies the gains it came from.
                if (e[0] >= 14999 || e[0] <= 1700 || e[1] <= -99.9 || e[1] >= 99.9) continue;
                kelvinRGB rgb;
                rgb.red() = QBHDKelvinRGBConvert::gridValue(r);
                rgb.green() = QBHDKelvinRGBConvert::gridValue(g);
                rgb.blue() = QBHDKelvinRGBConvert::gridValue(b);
                // Copied before the conversion, which overwrites `rgb` in place.
                const double want[] = {rgb.red(), rgb.green(), rgb.blue()};
                c.getRGBfromKelvinTint(e[0], e[1], rgb);
                const double got[] = {rgb.red(), rgb.green(), rgb.blue()};
                // A channel at 0.4 or 10 has been held to the gain limits and cannot match the
                // entry it started from.
                if (std::min({got[0], got[1], got[2]}) <= 0.4 || std::max({got[0], got[1], got[2]}) >= 10) continue;
                // The tolerance is relative, 0.2 percent of the wanted gain, because the gains
                // span from below 1 up to 10.
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], want[i] * 2e-3) << r << "," << g << "," << b;
            }
    double k = 0, t = 0;
    kelvinRGB neutral;
    ASSERT_TRUE(c.getKelvinTintFromRGB(neutral, &k, &t));
    EXPECT_NEAR(k, 6500, 10);
    EXPECT_EQ(t, 0);
    // The way from gains to temperature gives whole kelvins, which is one reason a typed value
    // cannot be recovered from the gains alone.
    EXPECT_EQ(k, std::trunc(k));
    kelvinRGB outside;
    outside.red() = 12;
    EXPECT_TRUE(c.getKelvinTintFromRGB(outside, &k, &t)) << "extrapolated from the edge cell";
    kelvinRGB bad;
    bad.green() = NAN;
    // A marker value, so that the check below can tell an untouched output from one overwritten on
    // failure.
    k = 1;
    EXPECT_FALSE(c.getKelvinTintFromRGB(bad, &k, &t));
    EXPECT_EQ(k, 1) << "nothing written";
}

TEST_F(GroupsTest, ATemperatureEditStoresTheGainsOnceAndGainsUpdateTheTemperature)
{
    auto s = clip({{"WBAL", list({1, 1, 1, 1})}});
    EXPECT_NEAR(number(*s, "kelvin"), 6500, 10) << "loading converts the loaded gains";
    set(*s, "kelvin", Value(5500.0));
    // The edit changes red, both greens and blue, yet they go out together in one write-back.
    EXPECT_EQ(owner->stores, 1);
    const auto w = nums(main(*s).at("WBAL"));
    EXPECT_NEAR(w[0], 0.8699, 1e-4);
    EXPECT_NEAR(w[1], 0.9762, 1e-4);
    // Both green entries of the array must carry the same gain.
    EXPECT_EQ(w[1], w[2]);
    EXPECT_NEAR(w[3], 1.1539, 1e-4);
    // Gains normally update the temperature, as the edits below show. When the temperature is what
    // was typed, that path must not run, or rounding would shift 5500.
    EXPECT_DOUBLE_EQ(number(*s, "kelvin"), 5500) << "the gains do not move the temperature back";
    EXPECT_EQ(s->valueForKey("kelvinValue")->text() ? *s->valueForKey("kelvinValue")->text() : "", " 5500K");

    set(*s, "red", Value(1.0));
    set(*s, "green", Value(1.0));
    set(*s, "blue", Value(1.0));
    // Three gain edits back to neutral bring the display to about 6500 K, the same as on loading.
    EXPECT_NEAR(number(*s, "kelvin"), 6500, 10);
    EXPECT_EQ(number(*s, "tint"), 0);
    set(*s, "resetKelvin", Value(1));
    // The reset goes to 5500 K, not to the 6500 K that neutral gains come to.
    EXPECT_DOUBLE_EQ(number(*s, "kelvin"), 5500);
}

TEST_F(GroupsTest, PrimariesExamples)
{
    {
        auto s = clip({{"SATU", Value(1.0)}});
        set(*s, "saturationClip", Value(1.2));
        // The upper end is 1.0, so 1.2 is held there. At that end HSAT is stored as 1; with the
        // lower clip point of 0.8 it is 0.
        EXPECT_DOUBLE_EQ(number(*s, "saturationClip"), 1.0);
        EXPECT_EQ(tag(main(*s), "HPNT"), 1.0);
        EXPECT_EQ(tag(main(*s), "HSAT"), 1.0);
        set(*s, "saturationClip", Value(0.8));
        EXPECT_EQ(tag(main(*s), "HPNT"), 0.8);
        EXPECT_EQ(tag(main(*s), "HSAT"), 0.0);
    }
    {
        // Curves: decode index 0 follows the encode curve, the primaries curve 1057 the decode.
        auto s = clip({{"ECRV", Value(262401)}, {"DCRV", Value(88577)}});
        set(*s, "decodeCurve", Value(1040));
        // The decode curve takes over the stored encode value, 262401, in place of its own 88577.
        EXPECT_EQ(main(*s).at("DCRV"), Value(262401));
        set(*s, "encodeCurve", Value(1025));
        EXPECT_EQ(main(*s).at("ECRV"), Value(136714));
        // Decode is still set to follow, so an encode edit has to rewrite DCRV as well.
        EXPECT_EQ(main(*s).at("DCRV"), Value(136714));
        set(*s, "primaryCurve", Value(1057));
        EXPECT_EQ(main(*s).at("CCRV"), Value(136714));
        set(*s, "decodeCurve", Value(1045));
        EXPECT_EQ(main(*s).at("DCRV"), Value(327937));
        // The primaries curve was set to follow decode, so giving decode its own curve changes
        // CCRV in the same edit.
        EXPECT_EQ(main(*s).at("CCRV"), Value(327937));
        EXPECT_EQ(*s->valueForKey("decodeCurve"), Value(1045));
        set(*s, "primaryCurve", Value(1056));
        EXPECT_EQ(main(*s).at("CCRV"), Value(262401));
    }
    {
        auto s = clip({{"SATU", Value(1.0)}});
        set(*s, "baseMatrix", Value(1066));
        const auto colm = nums(main(*s).at("COLM"));
        ASSERT_EQ(colm.size(), 12u);
        // The coefficient passes through single precision, so the expected value is the float
        // widened to double and equality is exact.
        EXPECT_EQ(colm[0], double(1.9483f));
        EXPECT_EQ(colm[10], 2.0);
        // BMTX stores the choice as an offset from 1064, so 1066 becomes 2.
        EXPECT_EQ(main(*s).at("BMTX"), Value(2));
        set(*s, "baseMatrix", Value(1064));
        // The first choice removes the matrix from the data altogether and does not store an
        // identity.
        EXPECT_FALSE(main(*s).count("COLM"));
        EXPECT_EQ(main(*s).at("BMTX"), Value(0));
        qb::MetadataDictionary cam;
        cam.addObject(Value(1), "UFRM");
        cam.addObject(list({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), "COLM");
        s->setCameraMetaData(cam);
        s->loadFromCameraData();
        set(*s, "resetBaseMatrix", Value(1));
        // With a matrix among the camera's data the reset picks 1065, not the first choice, 1064.
        EXPECT_EQ(*s->valueForKey("baseMatrix"), Value(1065));
    }
    {
        // Resets: a master already at 1 still rewrites its channels.
        auto s = clip({{"RGBG", list({1.2, 0.9, 0.9})}});
        set(*s, "masterGain", Value(1.0));
        set(*s, "resetGain", Value(0));
        // The mean of 1.2, 0.9 and 0.9 is already 1, so skipping the edit because the master is
        // unchanged would leave the channels apart.
        for (const char* k : {"redGain", "greenGain", "blueGain"}) EXPECT_DOUBLE_EQ(number(*s, k), 1.0) << k;
        auto t = clip({{"RGBG", list({2.0, 1.0, 1.5})}});
        ASSERT_DOUBLE_EQ(number(*t, "masterGain"), 1.5);
        set(*t, "resetGainComponent", Value(0));
        // The component reset keeps the master: (2.0 + 1.0 + 1.5) / 3 = 1.5, and each channel
        // moves to that mean instead of to 1.
        for (const char* k : {"redGain", "greenGain", "blueGain"}) EXPECT_DOUBLE_EQ(number(*t, k), 1.5) << k;
        const int stores = owner->stores;
        set(*t, "resetPrimaries", Value(1));
        EXPECT_EQ(owner->stores, stores) << "only 0 resets the group";
        set(*t, "resetPrimaries", Value(0));
        EXPECT_EQ(owner->stores, stores + 1);
        EXPECT_EQ(nums(main(*t).at("RGBG")), (std::vector<double>{1, 1, 1}));
        // A reset is an action with nothing to store, so reading its key gives -1.
        EXPECT_EQ(*t->valueForKey("resetGain"), Value(-1));
    }
}

TEST_F(GroupsTest, OrientationWordAndEyeChoice)
{
    struct Row {
        std::uint32_t streams;
        std::int32_t eye;
        const char* key;
        std::int64_t before, after;
    };
    // The left eye, or a clip with one stream, uses bits 0x1 and 0x2 for horizontal and vertical;
    // the right eye uses 0x4 and 0x8. Rotating sets both flips of each eye, 0x3 for one stream and
    // 0xF for two, and a higher bit such as 0x10 is kept.
    const Row rows[] = {
        {2, 2, "flipVertical", 0x1, 0x9},  // the right eye's vertical bit, the rest kept
        {2, 1, "flipHorizontal", 0x8, 0x9},
        {2, 0, "flipHorizontal", 0x0, 0x5},  // both eyes
        {1, 0, "flipVertical", 0x0, 0x2},
        {1, 0, "rotateImage", 0x0, 0x3},
        {2, 0, "rotateImage", 0x10, 0x1F},
    };
    for (const Row& r : rows) {
        auto s = clip({{"CHFP", Value(r.before)}}, r.streams);
        set(*s, "eyeChoice", Value(r.eye));
        set(*s, r.key, Value(true));
        EXPECT_EQ(main(*s).at("CHFP"), Value(r.after)) << r.key << " eye " << r.eye;
    }
    auto s = clip({{"CHFP", Value(3)}});
    set(*s, "rotateImage", Value(true));
    set(*s, "rotateImage", Value(false));
    // Both flips were already set when the rotation was switched on. Switching it off clears them;
    // the earlier state does not come back.
    EXPECT_EQ(main(*s).at("CHFP"), Value(0));

    // A choice outside the three eyes is refused: it would move the orientation bits.
    auto t = clip({}, 2);
    EXPECT_EQ(t->setValue(Value(3), "eyeChoice"), KeyStatus::wrongKind);
    EXPECT_EQ(t->setValue(Value(-1), "eyeChoice"), KeyStatus::wrongKind);
    EXPECT_EQ(number(*t, "eyeChoice"), 0);
    EXPECT_FALSE(number(*t, "canFlip")) << "both eyes of a stereo clip flip together";
    set(*t, "rightEye", Value(true));
    // The single-eye switch and eyeChoice are two views of the same choice, so setting one must
    // show in the other and in canFlip.
    EXPECT_EQ(number(*t, "eyeChoice"), 2);
    EXPECT_TRUE(number(*t, "canFlip"));
    EXPECT_FALSE(number(*t, "bothEyes"));
}

TEST_F(GroupsTest, EyeShownAloneAndSplitGoToTheOverrideAndAreAnnounced)
{
    int posted = 0;
    // The hook is global and captures a local by reference, so it has to be cleared before this
    // test returns.
    setStereoStateChangedHook([&] { ++posted; });
    // Loads the override afresh on each call, so it sees what was really written. An unreadable
    // override and one without CACT both come back empty.
    auto cact = [] {
        std::error_code ec;
        auto o = qb::MetadataDictionary::initFromOverride(ec);
        const auto d = o ? o->metadata() : qb::Dictionary();
        return d.count("CACT") ? d.at("CACT").toInt64() : std::nullopt;
    };
    auto s = clip({}, 2);
    set(*s, "viewEye", Value(2));
    set(*s, "eyeChoice", Value(1));
    EXPECT_EQ(cact(), std::nullopt) << "nothing to follow without a shown eye";
    EXPECT_EQ(posted, 0);
    std::error_code ec;
    // Puts a shown eye into the override from outside the parser. From here on a change of the
    // edited eye has something to follow.
    ASSERT_TRUE(qb::updateOverride([](qb::MetadataDictionary& o) { o.addObject(Value(2), "CACT"); }, ec));
    set(*s, "eyeChoice", Value(0));
    set(*s, "eyeChoice", Value(1));
    EXPECT_EQ(cact(), 1);
    // Choosing both eyes announces nothing; only the following choice of the left eye changes the
    // shown eye, so the two edits make one announcement.
    EXPECT_EQ(posted, 1);
    set(*s, "viewEye", Value(1));
    set(*s, "eyeChoice", Value(2));
    EXPECT_EQ(cact(), 2);
    // Asking to view eye 1 while it is already shown is not announced. The count rises once, for
    // the move to eye 2.
    EXPECT_EQ(posted, 2);

    set(*s, "splitFrame", Value(0.25));
    EXPECT_FLOAT_EQ(float(number(*s, "splitFrame")), 0.25f);
    EXPECT_EQ(posted, 3);
    set(*s, "splitFrame", Value(0.0));
    EXPECT_EQ(number(*s, "splitFrame"), 0);
    EXPECT_EQ(posted, 4);
    // The refused value must leave no announcement either, so the count below stays at 4.
    EXPECT_EQ(s->setValue(Value(NAN), "splitFrame"), KeyStatus::wrongKind);
    EXPECT_EQ(posted, 4);
    setStereoStateChangedHook({});
}

TEST_F(GroupsTest, ThreeDResets)
{
    auto s = clip({{"HOFF", Value(0.3)}}, 2);
    qb::MetadataDictionary cam;
    cam.addObject(Value(1000), "UFRM");
    cam.addObject(Value(0.01), "HOFF");
    s->setCameraMetaData(cam);
    set(*s, "resetHorizontal3D", Value(1));
    // The reset returns to the camera's offset, not to zero and not to the 0.3 the clip was loaded
    // with.
    EXPECT_DOUBLE_EQ(number(*s, "horizontal3D"), 0.01);
    EXPECT_EQ(tag(main(*s), "HOFF"), 0.01);
    set(*s, "keystone", Value(0.2));
    set(*s, "autoZoom3D", Value(true));
    const int stores = owner->stores;
    set(*s, "reset3DCorrection", Value(1));
    // Several values, the group switch and the processing word change together, but the owner is
    // written once.
    EXPECT_EQ(owner->stores, stores + 1);
    EXPECT_EQ(tag(main(*s), "KYST"), 0.0);
    EXPECT_EQ(tag(main(*s), "ATZM"), 0.0);
    EXPECT_EQ(number(*s, "enable3DCorrection"), 0);
    // 0x200 is the 3D group's bit in the processing word, so the reset has to update that word as
    // well as the switch.
    EXPECT_EQ(main(*s).at("PRCS").toInt64().value_or(0) & 0x200, 0);
}

TEST_F(GroupsTest, FrameFormatMasks)
{
    struct Row {
        std::uint32_t w, h;
        std::int32_t tag;
        std::vector<double> mask;
    };
    // A mask is four x, y corners as fractions of the frame, clockwise from the top left. 16:9
    // across 1920 is 1080 high, 0.75 of 1440, so (1 - 0.75) / 2 = 0.125 is cut at top and bottom.
    // 4:3 at height 1080 is 1440 wide, again 0.75, this time cut at the sides.
    const Row rows[] = {
        {1920, 1440, 7176, {0, 0.125, 1, 0.125, 1, 0.875, 0, 0.875}},  // 16:9 on 4:3
        {1920, 1080, 7174, {0.125, 0, 0.875, 0, 0.875, 1, 0.125, 1}},  // 4:3 on 16:9
        {1920, 1080, 7173, {0, 0, 0, 0, 0, 0, 0, 0}},                  // native
        {1920, 1080, 7176, {0, 0, 0, 0, 0, 0, 0, 0}},                  // 16:9 on 16:9
        {1920, 0, 7176, {0, 0, 0, 0, 0, 0, 0, 0}},                     // no frame size: native
        {1920, 1080, 7190, {0, 0, 0, 0, 0, 0, 0, 0}},                  // unknown format: native
    };
    for (const Row& r : rows) {
        auto s = clip();
        // The size is given to the owner after the clip is built, because the mask is worked out
        // when the format is set.
        owner->width = r.w;
        owner->height = r.h;
        set(*s, "frameFormat", Value(r.tag));
        const auto mask = nums(main(*s).at("MASK"));
        ASSERT_EQ(mask.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(mask[i], r.mask[i], 1e-12) << r.w << "x" << r.h << " " << i;
        // The chosen format is kept even where the mask is all zeros, so 16:9 on a 16:9 frame
        // still reads as 16:9 and not as native.
        EXPECT_EQ(*s->valueForKey("frameFormat"), Value(r.tag));
    }
    // A stored mask of half the frame loads as native rather than dividing by zero.
    auto s = clip({{"MASK", list({0, 0.5, 1, 0.5, 1, 0.5, 0, 0.5})}});
    EXPECT_EQ(*s->valueForKey("frameFormat"), Value(7173));
}

TEST_F(GroupsTest, VignetteRadiiAndTheFramingReset)
{
    auto s = clip();
    set(*s, "vignetteStart", Value(0.2));
    // The start is stored inverted, 1 - 0.2 = 0.8, and the end is the start plus the width: 0.8 +
    // 0.3 = 1.1 before a width has been set.
    EXPECT_NEAR(*tag(main(*s), "VGNS"), 0.8, 1e-12);
    EXPECT_NEAR(*tag(main(*s), "VGNE"), 1.1, 1e-12);
    set(*s, "vignetteWidth", Value(0.5));
    EXPECT_NEAR(*tag(main(*s), "VGNS"), 0.8, 1e-12);
    // Changing the width moves the outer radius alone: 0.8 + 0.5 = 1.3.
    EXPECT_NEAR(*tag(main(*s), "VGNE"), 1.3, 1e-12);

    set(*s, "horizontal", Value(0.2));
    set(*s, "frameFormat", Value(7174));
    set(*s, "enableFraming", Value(false));
    const int stores = owner->stores;
    set(*s, "resetFraming", Value(0));
    EXPECT_EQ(owner->stores, stores + 1) << "one write-back";
    // Unlike the 3D reset, which switches its group off, this one switches framing back on.
    EXPECT_TRUE(number(*s, "enableFraming"));
    EXPECT_EQ(nums(main(*s).at("MASK")), std::vector<double>(8, 0.0));
    // The difference of the two radii is the width, which the reset returns from 0.5 to 0.3.
    EXPECT_NEAR(*tag(main(*s), "VGNE") - *tag(main(*s), "VGNS"), 0.3, 1e-12);
    EXPECT_EQ(tag(main(*s), "OFFX"), 0.0);
}

TEST_F(GroupsTest, ChoosingNoLook)
{
    auto s = clip({{"LCRC", Value(1234)}, {"LOOK", Value("Warm")}});
    EXPECT_EQ(s->setValue(Value(99), "look"), KeyStatus::wrongKind) << "a look that is not offered";
    set(*s, "look", Value(0));
    // Without a camera look there is nothing to override, so choosing none removes both tags
    // instead of storing an empty choice.
    EXPECT_FALSE(main(*s).count("LCRC"));
    EXPECT_FALSE(main(*s).count("LOOK"));
    EXPECT_FALSE(number(*s, "canDeleteLook"));
    // With a look the camera chose, "None" is recorded.
    qb::MetadataDictionary cam;
    cam.addObject(Value(1000), "UFRM");
    cam.addObject(Value(1234), "LCRC");
    s->setCameraMetaData(cam);
    set(*s, "look", Value(0));
    // An explicit 0 has to be stored here: a missing tag could not be told from a clip that simply
    // keeps the camera's look.
    EXPECT_EQ(main(*s).at("LCRC"), Value(0));
    EXPECT_EQ(main(*s).at("LOOK"), Value("None"));
}

TEST_F(GroupsTest, NonNumbersAreRefused)
{
    auto s = clip();
    // One key or more from several groups, since each kind of setter must turn down NAN and
    // infinity before it changes or stores anything.
    for (const char* key : {"red", "contrast", "masterGain", "horizontal3D", "zoom", "vignetteStart"}) {
        EXPECT_EQ(s->setValue(Value(NAN), key), KeyStatus::wrongKind) << key;
        EXPECT_EQ(s->setValue(Value(INFINITY), key), KeyStatus::wrongKind) << key;
    }
    EXPECT_EQ(owner->stores, 0);
    EXPECT_EQ(s->undoCount(), 0u) << "a refused value is no undo step";
}

// The picker reads the frame under the play head of an opened movie.
class PickerTest : public GroupsTest {
protected:
    // Opens a real movie so that the picker has pixels to read. The parser is made without an
    // owner; the owner then gets the frame size matching the written clip, becomes the parent and
    // adopts the state.
    std::unique_ptr<ZV_QBMetadataStateParser> opened(bool black = false)
    {
        ClipSpec spec;  // 64 x 48; frame 0 is red 90, green 200, blue 40
        spec.black = black;
        // The two variants use different file names, so a black clip and a coloured one never
        // overwrite each other.
        const auto path = file(black ? "black.mov" : "pick.mov");
        EXPECT_TRUE(writeClip(path, spec));
        auto s = ZV_QBMetadataStateParser::initWithPath(path, {});
        owner = std::make_unique<FakeOwner>(false);
        owner->width = 64;
        owner->height = 48;
        s->setParent(owner.get());
        owner->adoptState(*s);
        return s;
    }
};

TEST_F(PickerTest, GainsMakeThePickedPointNeutral)
{
    auto s = opened();
    ASSERT_TRUE(s);
    s->setWhiteBalanceAt(10, 10);
    // Blue is the smallest and green the largest: green stays 1.
    EXPECT_NEAR(number(*s, "red"), 200.0 / 90.0, 0.02);
    EXPECT_DOUBLE_EQ(number(*s, "green"), 1.0);
    EXPECT_NEAR(number(*s, "blue"), 200.0 / 40.0, 0.05);
    EXPECT_EQ(owner->stores, 1);
    // At the frame's corners the window shrinks instead of reading past the picture.
    for (auto [x, y] : {std::pair{0.f, 0.f}, {63.f, 47.f}}) {
        s->setWhiteBalanceAt(x, y);
        EXPECT_NEAR(number(*s, "blue"), 5.0, 0.05) << x << "," << y;
    }
}

TEST_F(PickerTest, ABlackWindowSetsNoGains)
{
    auto s = opened(true);
    ASSERT_TRUE(s);
    // All channels are zero here, so there is no ratio to form. The pick must leave the gains at 1
    // and cost no write-back.
    s->setWhiteBalanceAt(10, 10);
    for (const char* key : {"red", "green", "blue"}) EXPECT_EQ(number(*s, key), 1.0) << key;
    EXPECT_EQ(owner->stores, 0);
}

TEST_F(PickerTest, PointsOutsideTheFrameSetNoGains)
{
    auto s = opened();
    ASSERT_TRUE(s);
    // 64 and 48 are the first coordinates past the right and bottom edges. NAN fails every ordered
    // comparison, and 1e9 lies far outside the picture, so both must be turned down before they
    // are used as a pixel position.
    for (auto [x, y] : {std::pair{64.f, 10.f}, {10.f, 48.f}, {-1.f, 3.f}, {NAN, 3.f}, {1e9f, 1e9f}}) {
        s->setWhiteBalanceAt(x, y);
        EXPECT_EQ(number(*s, "red"), 1.0) << x << "," << y;
        EXPECT_EQ(owner->stores, 0);
    }
}

}  // namespace
}  // namespace ctest
