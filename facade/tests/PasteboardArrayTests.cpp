// The pasteboard array: what goes on the clipboard comes back as the same representations, data
// of other programs is refused whole or skipped element by element, and drags are described.
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "libs/common/ValueJson.h"
#include "libs/common/ValuePlist.h"

#include <gtest/gtest.h>

using namespace storyboard_test;
using namespace qb::facade;
using Control = QBMediaPlayerPlayListUIControlStoryboardOpenGL;
using EntryRep = QBMediaPlayerClipboardRepresentationPlayListEntry;
using TransitionRep = QBMediaPlayerClipboardRepresentationPlayListEntryTransition;
using Standalone = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;

namespace {

// Serializes one engine representation through its facade wrapper and returns the tree as an array
// value. R is deduced from the argument, so entries and transitions take the same path, and the
// returned copy outlives the wrapper.
template <class R>
qb::Value element(R* representation)
{
    QBObjCMediaPlayerClipboardRepresentationOf<R> wrapper(&representation);
    auto tree = wrapper.serialize();
    EXPECT_TRUE(tree);
    return qb::Value(*tree->array());
}

// Property lists keep integers signed: what comes back is compared as text.
std::string text(const qb::Array& array) { return qb::valueToJson(qb::Value(array)).value_or(""); }

// A clip of 100 frames with its sound, a 12-frame dissolve, a grey item of 50 frames, music
// with no picture rate of its own, an element of a class nobody pastes, and a plain number.
qb::Array mixedArray(QBMediaPlayerCrossPlatformGUID* clipGuid = nullptr)
{
    auto v = video(100);
    // Gives the caller the identity of the picture entry, by which the round-trip test recognises
    // the clip after decoding.
    if (clipGuid) *clipGuid = v->GetGUID();
    auto a = clip(100);
    QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> grey(
        QBMediaPlayerPlayListEntryVisualSolidColor::Create(0.5, 0.5, 0.5, 1, 50, 1, 25));
    // 48000 * 8 samples at 48000 a second make 8 seconds, the length from which the drag test
    // derives its music frame counts.
    std::unique_ptr<Standalone> music(Standalone::CreateFromFileInfo(onDisk("/music/Song.mov"), {{48000, 48000 * 8, 1}}, 0));
    // A well-formed clip element whose first slot is then overwritten with a foreign class name,
    // so the name alone makes it unacceptable, not its shape.
    qb::Value foreign = element(EntryRep::Create(v.get()));
    (*foreign.array())[0] = qb::Value("SomeoneElsesClass");
    // The order counts: the tests read the results by position, with the four usable elements
    // first and the two that get skipped last.
    return {element(EntryRep::Create(v.get(), a.get())),
            element(TransitionRep::Create(&dissolve, 12)),
            element(EntryRep::Create(grey.get())),
            element(EntryRep::Create(music.get())),
            foreign,
            qb::Value(7)};
}

}  // namespace

// Two stages are checked apart: the trip through bytes, which carries all six elements, and the
// decoding into a collection, which drops two of them.
TEST(PasteboardArray, ClipboardRoundTripKeepsTheRepresentationsAndSkipsTheRest)
{
    QBMediaPlayerCrossPlatformGUID clipGuid;
    const qb::Array sent = mixedArray(&clipGuid);
    const std::optional<std::string> data = pasteboardData(sent);
    ASSERT_TRUE(data);
    // A search from position 0 with rfind can match only at the very start, so this tests the
    // prefix and not a later occurrence.
    ASSERT_EQ(data->rfind("bplist", 0), 0u) << "a binary property list";
    qb::Array received;
    ASSERT_EQ(pasteboardArrayFromData(*data, &received), 0);
    EXPECT_EQ(text(received), text(sent));

    QBMediaPlayerClipboardRepresentationCollection collection;
    // The result counts the skipped elements: of six, the foreign class and the plain number fall
    // out, which leaves three entries and one transition.
    EXPECT_EQ(clipboardCollectionFromPasteboardArray(received, &collection), 2u);
    ASSERT_EQ(collection.NumPlayListEntries(), 3u);
    ASSERT_EQ(collection.NumPlayListEntryTransitions(), 1u);
    EXPECT_EQ(collection.PlayListEntryTransition(0)->GetDuration(), 12u);
    EXPECT_EQ(collection.PlayListEntry(0)->GetVisualEntry()->GetGUID(), clipGuid);
    ASSERT_TRUE(collection.PlayListEntry(0)->GetAudibleEntry());
    unsigned frames = 0;
    ASSERT_EQ(collection.PlayListEntry(0)->GetVisualEntry()->GetNumPlayableFrames(1, 25, &frames), 0u);
    EXPECT_EQ(frames, 100u);
}

TEST(PasteboardArray, DataOfOtherProgramsIsRefusedWhole)
{
    auto plist = [](const qb::Value& v) { return qb::valueToPlist(v, qb::PlistFormat::Binary).value(); };
    // One element over the limit. In its row it sits inside an outer array of a single element, so
    // the limit has to be applied to nested containers too.
    const qb::Array wide(kMaxPasteboardContainer + 1, qb::Value(1));
    // Each row must give status 2 and a message. The XML row has the right key and an array under
    // it, so its format is the one reason for refusal.
    const struct {
        const char* what;
        std::string data;
    } table[] = {
        {"text", "hello"},
        {"empty", ""},
        {"an array, no archive", plist(qb::Array{qb::Value(1)})},
        {"another key", plist(qb::Dictionary{{"NSStringPboardType", qb::Array{}}})},
        {"no array under the key", plist(qb::Dictionary{{kPasteboardArrayType, qb::Value("x")}})},
        {"an array too wide", plist(qb::Dictionary{{kPasteboardArrayType, qb::Array{qb::Value(wide)}}})},
        {"XML", qb::valueToPlist(qb::Value(qb::Dictionary{{kPasteboardArrayType, qb::Array{}}})).value()},
        {"too many bytes", std::string(kMaxPasteboardBytes + 1, '\0')},
    };
    for (const auto& row : table) {
        // The output starts with a marker element, which shows that a refused read leaves the
        // caller's array as it was instead of clearing it.
        qb::Array out{qb::Value("kept")};
        std::string error;
        EXPECT_EQ(pasteboardArrayFromData(row.data, &out, kPasteboardArrayType, &error), 2) << row.what;
        EXPECT_FALSE(error.empty()) << row.what;
        EXPECT_EQ(out, qb::Array{qb::Value("kept")}) << row.what;
    }
    // The edit bin's drop object is read under its own key only.
    const std::string editBin = *pasteboardData(qb::Array{qb::Array{}, qb::Array{}}, kEditBinDropObjectType);
    qb::Array out;
    // Read under the default key the same bytes are refused; under their own key they give both
    // inner arrays.
    EXPECT_EQ(pasteboardArrayFromData(editBin, &out), 2);
    EXPECT_EQ(pasteboardArrayFromData(editBin, &out, kEditBinDropObjectType), 0);
    EXPECT_EQ(out.size(), 2u);
}

TEST(PasteboardArray, DragsAreDescribedAtThePlayListRate)
{
    const qb::Array array = mixedArray();
    const struct {
        unsigned rate, scale;
        unsigned musicFrames;
    } rates[] = {{1, 25, 200}, {0, 0, 240}};  // 8 s of music; no rate yet counts at 29.97
    for (const auto& r : rates) {
        const auto d = dropDataFromPasteboardArray(array, r.rate, r.scale);
        // The foreign element and the number give no drop data, so positions 0 to 3 match the
        // first four elements of the array.
        ASSERT_EQ(d.size(), 4u);
        EXPECT_EQ(d[0].kind, Control::Video);
        EXPECT_TRUE(d[0].visualEntry && d[0].audibleEntry);
        EXPECT_EQ(d[1].kind, Control::Transition);
        // A transition reports no frames here, although the dissolve was made with a duration of
        // 12.
        EXPECT_EQ(d[1].frameCount, 0u);
        EXPECT_EQ(d[2].kind, Control::SolidColor);
        EXPECT_EQ(d[3].kind, Control::StandaloneAudio);
        EXPECT_FALSE(d[3].visualEntry);
        // 8 s at 25 frames a second are 200 frames, and at 29.97 they are 239.76. The tolerance of
        // one frame accepts that count rounded either way.
        EXPECT_NEAR(double(d[3].frameCount), double(r.musicFrames), 1.0) << r.rate;
        // The clip and grey item counts are compared only where the playlist has a rate; the row
        // with 0 and 0 leaves them open.
        if (r.rate) {
            EXPECT_EQ(d[0].frameCount, 100u);
            EXPECT_EQ(d[2].frameCount, 50u);
        }
        for (const auto& one : d) EXPECT_TRUE(one.external);
    }
}
