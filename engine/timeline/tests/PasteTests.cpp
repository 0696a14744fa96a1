// Paste and drop of clipboard representations: a copied clip pasted back renders as the
// original did, collections land one after the other, titles are re-timed and rescaled, a
// locked template is respected, and items no real storyboard holds are refused untouched.
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListDump.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntryTransition.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/testing/TimelineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

using namespace timeline_test;
using Pickable = QBMediaPlayerPlayListUIControlOpenGLPickable;
using Entry = QBMediaPlayerPlayListEntry;
using Rep = QBMediaPlayerClipboardRepresentationPlayListEntry;
using Collection = QBMediaPlayerClipboardRepresentationCollection;
using TitleEntry = QBMediaPlayerPlayListEntryVisualTitle;
using Music = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;

namespace {

// Pastes and drops clipboard items through a control and reads the result from whichever
// storyboard the control then shows. A paste can change the storyboard in place, but an empty
// control gets a new one and a failed replacement brings a snapshot back; both arrive through the
// Adopter, which owns them. Shown() follows these changes, so after a paste entries are looked up
// again there and not through older pointers. Small builders supply clips, music, titles and
// transitions, and frames are compared as text.
struct Adopter : GlobalCallerCallTarget, GlobalCallerPlayListChangedDelegate {
    // The last one is on show. Earlier ones are kept until the fixture goes, so pointers into them
    // stay valid during a test.
    std::vector<std::unique_ptr<Storyboard>> adopted;
    void playListChangedNofitication(void* s) override
    {
        // A null is skipped, so back() is a real storyboard whenever the list is not empty.
        if (s) adopted.emplace_back(static_cast<Storyboard*>(s));
    }
};

// Takes over every storyboard from `s` on; the control shows the last one.
struct PasteFixture : ControlFixture {
    std::unique_ptr<Storyboard> s;
    std::shared_ptr<Adopter> adopter = std::make_shared<Adopter>();
    // A null storyboard leaves the control empty. The adopter is registered first, so that any
    // storyboard the control announces later has an owner. The test below is on the member, as the
    // parameter has been moved from.
    explicit PasteFixture(std::unique_ptr<Storyboard> storyboard) : ControlFixture(640, 200), s(std::move(storyboard))
    {
        control->AddPlayListChangedNotificationRequest(GlobalCallerCallType_voidptr_Procedure(adopter));
        if (s) {
            EXPECT_EQ(control->SetPlayList(s.get(), false), 0u);
            EXPECT_EQ(control->CalculatePlayListBoundingBox(true), 0u);
        }
    }
    // Empties the control while the first storyboard and the adopted ones are all still alive.
    ~PasteFixture() { control->SetPlayList(nullptr, false); }
    // In a fixture begun with null this may be called only after something was adopted, since s is
    // then null.
    Storyboard& Shown() { return adopter->adopted.empty() ? *s : *adopter->adopted.back(); }
    // Playable length of each entry in track order. It shows insertions and their places, but not
    // which clip stands there.
    std::vector<unsigned> Lengths(unsigned track = 0)
    {
        std::vector<unsigned> v;
        EXPECT_EQ(Shown().GetVisualTrackEntriesPlayableFramesVector(track, &v), 0u);
        return v;
    }
    std::vector<unsigned> MusicLengths(unsigned track)
    {
        std::vector<unsigned> v;
        EXPECT_EQ(Shown().GetAudibleTrackEntriesPlayableFramesVector(track, &v), 0u);
        return v;
    }
};

// The files are named by position, A000.mov, A001.mov and so on, so that a test can tell which
// clip ended up where. With n = 0 the storyboard has no clips.
std::unique_ptr<Storyboard> Clips(unsigned n, unsigned frames = 100)
{
    auto s = storyboard();
    for (unsigned i = 0; i < n; ++i) storyboard_test::appendPair(*s, frames, "/clips/A00" + std::to_string(i) + ".mov");
    return s;
}

// Picture and sound get the same length and the same file name, so that they form one clip.
std::unique_ptr<Rep> ClipRep(unsigned frames, const std::string& name)
{
    auto v = storyboard_test::video(frames, name);
    auto a = storyboard_test::clip(frames, name);
    return std::unique_ptr<Rep>(Rep::Create(v.get(), a.get()));
}

// Turns frames at 25 fps into samples at 48000 Hz: 100 frames give 100 × 48000 / 25 = 192000. The
// product is formed first, in 32-bit unsigned arithmetic, so more than 89478 frames would wrap.
std::unique_ptr<Music> MusicOf(unsigned frames)
{
    return std::unique_ptr<Music>(
        Music::CreateFromFileInfo(storyboard_test::onDisk("/music/song.mov"), {{48000, frames * 48000 / 25, 1}}, 0));
}

// The length counts in the title's own rate, where rate is the divisor: 120 frames at (1, 30) last
// 4 seconds.
std::unique_ptr<TitleEntry> TitleOf(unsigned frames, unsigned rate = 1, unsigned scale = 25)
{
    QBMediaPlayerStringAttribute style("/Library/Fonts/Title.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), 36);
    std::unique_ptr<TitleEntry> t(TitleEntry::Create("Title", &style));
    EXPECT_EQ(t->SetFrameRateAndScale(rate, scale), 0u);
    EXPECT_EQ(t->SetOriginalNumFrames(frames), 0u);
    return t;
}

// What frame F shows and plays: each picture layer's source and place, each sound's source.
std::string Rendered(Storyboard& s, unsigned F)
{
    // As text, two frames can be compared in one step and a mismatch prints both. The stream's
    // default precision is six significant digits, so smaller differences in place or opacity do
    // not show.
    std::ostringstream out;
    QBMediaPlayerPlayListRenderInfoVisual picture;
    EXPECT_EQ(s.GetFrameIndexRenderInfo(F, &picture), 0u);
    for (auto* n : picture.NodesUnsynced()) {
        out << "[" << n->GetType() << " " << n->opacity << " " << n->originX << "," << n->originY << " " << n->scaleX
            << "," << n->scaleY;
        // Only video nodes have a source file and frame; for other nodes the cast gives null and
        // the type, opacity and geometry must do.
        if (auto* v = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeVideo*>(n))
            out << " " << v->fileName << "@" << v->sourceFrameIndex;
        out << "]";
    }
    QBMediaPlayerPlayListRenderInfoAudible sound;
    // The sound of one picture frame can come from several subsections, so each is written with
    // its start and count, and a shift by one sample would show.
    EXPECT_EQ(s.GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(F, &sound), 0u);
    for (auto* n : sound.NodesUnsynced())
        for (const auto& sub : n->subsections)
            out << "{" << sub.fileName << "@" << sub.sourceStartFrame << "+" << sub.frameCount << " " << sub.gain << "}";
    return out.str();
}

TEST(TimelinePaste, ACopiedClipPastedBackRendersAsTheOriginal)
{
    // A trimmed clip: it plays frames 20 to 80 of its source, 60 frames.
    auto source = Clips(3);
    auto* middle = storyboard_test::visualAt(*source, 0, 1);
    ASSERT_EQ(middle->SetFrameIndexPointIn(20), 0u);
    ASSERT_EQ(middle->SetFrameIndexPointOut(80), 0u);
    // The sound is an entry of its own, so it is trimmed to the same points by hand; otherwise
    // picture and sound would differ in length.
    QBMediaPlayerPlayListEntry* attached = nullptr;
    ASSERT_EQ(source->GetAttachedPlayListEntry(middle, &attached), 0u);
    ASSERT_EQ(attached->SetFrameIndexPointIn(20), 0u);
    ASSERT_EQ(attached->SetFrameIndexPointOut(80), 0u);
    // The points were set on the entries directly, so the storyboard is parsed again before it is
    // shown and measured.
    ASSERT_EQ(source->ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true), 0u);

    // The nodes outlive the control they were copied from, and this test deletes them itself.
    std::vector<QBMediaPlayerSerializationObject*> nodes;
    {
        PasteFixture from(std::move(source));
        Pickable r;
        ASSERT_EQ(from.control->SelectObject(middle, Pickable::Entry, &r, true), 0u);
        from.control->SetPickedObjects({r});
        ASSERT_EQ(from.control->SerializeSelectedObjects(&nodes), 0u);
        ASSERT_EQ(nodes.size(), 1u);
        // Takes the storyboard back before the fixture is destroyed; it is needed below as the
        // reference for the rendering.
        source = std::move(from.s);
    }
    unsigned start = 0, frames = 0;
    ASSERT_EQ(source->GetEntryStartAndDurationVisual(0, 1, &start, &frames, true), 0u);
    // Both points are played, which makes 80 − 20 + 1 = 61 frames.
    EXPECT_EQ(frames, 61u) << "a clip trimmed 20..80 plays its frames 20 to 80";
    std::unique_ptr<Rep> rep(Rep::Create(nodes[0]));
    // The node goes as soon as it has been read, so the paste below shows that the representation
    // stands on its own.
    delete nodes[0];
    ASSERT_TRUE(rep);

    // Pasted at the play head over the first clip of another storyboard: it lands after it.
    PasteFixture to(Clips(2));
    // Frame 50 is in the middle of the first clip (0 to 99). The clip is not split: the new one
    // goes in behind it.
    ASSERT_EQ(to.s->SetFrameIndexPlayHeadLocation(50, false), 0u);
    Entry* placed = nullptr;
    ASSERT_EQ(to.control->SetClipboardRepresentationPlayListEntry(rep.get(), &placed), 0u);
    EXPECT_EQ(to.Lengths(), (std::vector<unsigned>{100, 61, 100}));
    EXPECT_EQ(placed, storyboard_test::visualAt(to.Shown(), 0, 1));
    // The pasted clip starts at frame 100, behind the first. Every one of its 61 frames is
    // compared, so that a trim lost on either side, picture or sound, would be seen.
    for (unsigned F = 0; F < 61; ++F) ASSERT_EQ(Rendered(to.Shown(), 100 + F), Rendered(*source, start + F)) << F;
    EXPECT_TRUE(to.Shown().PlayListPropertiesHaveChanged());
    // After a paste that succeeded no snapshot is left waiting to be restored.
    EXPECT_FALSE(to.control->HasRestorePlayList());
}

// Pasted one after another with the play head moved onto each, as Return in the edit bin does,
// from the storyboard's first frame on: each lands after the one before.
TEST(TimelinePaste, PastesAtThePlayHeadFollowTheCellItStandsOn)
{
    PasteFixture f(Clips(0));
    // Start of the entry placed last, filled in at the end of each round. The play head therefore
    // stands at 0, 0, 100 and 160 for the four pastes.
    unsigned at = 0;
    for (unsigned n : {100u, 60u, 70u, 80u}) {
        ASSERT_EQ(f.Shown().SetFrameIndexPlayHeadLocation(at, false), 0u);
        auto rep = ClipRep(n, "/clips/N" + std::to_string(n) + ".mov");
        Entry* placed = nullptr;
        ASSERT_EQ(f.control->SetClipboardRepresentationPlayListEntry(rep.get(), &placed), 0u);
        unsigned track = 0, index = 0, frames = 0;
        // The paste answers an address only, so the index needed for the start frame is looked up
        // from it.
        ASSERT_EQ(f.Shown().GetTrackAndEntryIndicesFromInternalEntryAddress(placed, &track, &index, true), 0u);
        ASSERT_EQ(f.Shown().GetEntryStartAndDurationVisual(0, index, &at, &frames, true), 0u);
    }
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 60, 70, 80}));
}

TEST(TimelinePaste, ACollectionDroppedOverAClipLandsAfterItInOrder)
{
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked template" : "unlocked");
        auto s = Clips(4);
        if (locked) s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
        PasteFixture f(std::move(s));
        // Each representation is released into the collection, which owns it from then on.
        Collection c;
        // Longer than the entries they may replace, so that a template takes them.
        for (unsigned n : {150u, 160u, 170u}) c.AddPlayListEntry(ClipRep(n, "/clips/N" + std::to_string(n) + ".mov").release());
        Entry* out = nullptr;
        // Cleared so that the value checked below comes from this drop and not from the fixture's
        // first layout.
        f.host.docW = 0;
        // Over the third cell (entry 2): x 40 + 2 × 160 + 80.
        ASSERT_EQ(f.control->SetClipboardRepresentationCollection(&c, 440, 150, &out), 0u);
        if (!locked) {
            // Entry 2 is under the point, so the three clips become entries 3, 4 and 5, the old
            // last clip moves to 6, and out names the first of the three. The width is 40 + 1120 +
            // 160 = 1320.
            EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 100, 100, 150, 160, 170, 100}));
            EXPECT_EQ(f.host.docW.load(), 40u + 7 * 160 + 160) << "the document follows the new cells";
            EXPECT_EQ(out, storyboard_test::visualAt(f.Shown(), 0, 3));
        } else {
            // The first clip takes entry 2's place; nothing else is placed.
            EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 100, 100, 100}));
            // The lengths cannot show the replacement, because the 150-frame clip plays just the
            // 100 frames of the place it took; the file name can.
            auto* replaced = storyboard_test::visualAt(f.Shown(), 0, 2);
            EXPECT_EQ(out, replaced);
            std::string name;
            ASSERT_NE(replaced, nullptr);
            ASSERT_EQ(static_cast<QBMediaPlayerPlayListEntryVisualVideo*>(replaced)->GetFileName(&name), 0u);
            EXPECT_EQ(QBMediaPlayerPlayListDump::basefile(name), "N150.mov");
        }
    }
}

TEST(TimelinePaste, MusicChainsOnOneTrackAndTitlesAreRetimedAndRescaled)
{
    PasteFixture f(Clips(5));
    // Two music items at the play head (frame 300): one after the other on music track 1.
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(300, false), 0u);
    Collection music;
    for (unsigned n : {100u, 50u}) {
        auto m = MusicOf(n);
        music.AddPlayListEntry(Rep::Create(m.get()));
    }
    ASSERT_EQ(f.control->SetClipboardRepresentationCollection(&music, nullptr), 0u);
    unsigned index = 0, start = 0, frames = 0;
    // The first item covers frames 300 to 399, so the second starts at 400. Each is looked up by
    // its frame, as its index on the track is not known beforehand.
    for (auto [at, length] : {std::pair{300u, 100u}, std::pair{400u, 50u}}) {
        ASSERT_EQ(f.Shown().GetEntryIndexAudible(1, at, &index, true), 0u);
        ASSERT_EQ(f.Shown().GetEntryStartAndDurationAudible(1, index, &start, &frames, true), 0u);
        EXPECT_EQ(start, at);
        EXPECT_EQ(frames, length);
    }

    // A 30 fps title of 120 frames laid out for 1280 × 720: 100 frames at 25 fps, its text
    // scaled by 1.5 and its origin too.
    auto t = TitleOf(120, 1, 30);
    // The frame size the title was laid out for. Against 1920 × 1080, width and height both give a
    // factor of 1.5, so the text keeps its proportions.
    ASSERT_EQ(t->SetFrameSizeBaselines(1280, 720), 0u);
    ASSERT_EQ(t->SetOrigin(100, 40), 0u);
    QBMediaPlayerStringAttribute before;
    ASSERT_EQ(t->GetStringAttribute(&before), 0u);
    // The cast passes the title as a visual entry and so settles which Create is meant.
    std::unique_ptr<Rep> rep(Rep::Create(static_cast<QBMediaPlayerPlayListEntryVisual*>(t.get())));
    // The music was placed in the storyboard the test began with, so its play head can still be
    // set through f.s.
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(20, false), 0u);
    Entry* placed = nullptr;
    ASSERT_EQ(f.control->SetClipboardRepresentationPlayListEntry(rep.get(), &placed), 0u);
    auto* title = dynamic_cast<TitleEntry*>(placed);
    ASSERT_NE(title, nullptr);
    unsigned track = 0;
    ASSERT_EQ(f.Shown().GetTrackAndEntryIndicesFromInternalEntryAddress(title, &track, &index, true), 0u);
    EXPECT_EQ(track, 1u);
    ASSERT_EQ(f.Shown().GetEntryStartAndDurationVisual(1, index, &start, &frames, true), 0u);
    EXPECT_EQ(start, 20u);
    // The title keeps its 4 seconds, not its frame count: 120 × 25 / 30 = 100.
    EXPECT_EQ(frames, 100u);
    QBMediaPlayerStringAttribute after;
    ASSERT_EQ(title->GetStringAttribute(&after), 0u);
    EXPECT_EQ(after, before.AtScalingFactor(1.5));
    double ox = 0, oy = 0;
    ASSERT_EQ(title->GetOrigin(&ox, &oy), 0u);
    EXPECT_DOUBLE_EQ(ox, 150.0);
    EXPECT_DOUBLE_EQ(oy, 60.0);
    // The text and origin have been converted already, so the size they were laid out for reads
    // back as 0 × 0. Both outputs start at 1, so that a call which wrote nothing would fail the
    // check.
    unsigned bw = 1, bh = 1;
    ASSERT_EQ(title->GetFrameSizeBaselines(&bw, &bh), 0u);
    EXPECT_EQ(bw + bh, 0u);
}

TEST(TimelinePaste, MusicIntoAnEmptyControlMakesAStoryboardForIt)
{
    PasteFixture f(nullptr);
    auto m = MusicOf(80);
    std::unique_ptr<Rep> rep(Rep::Create(m.get()));
    Entry* placed = nullptr;
    ASSERT_EQ(f.control->SetClipboardRepresentationPlayListEntry(rep.get(), &placed), 0u);
    // Needed before Shown(): the fixture has no storyboard of its own to fall back on.
    ASSERT_FALSE(f.adopter->adopted.empty());
    Storyboard& made = f.Shown();
    unsigned w = 0, h = 0, rate = 0, scale = 0, sr = 0;
    made.GetFrameDimensions(&w, &h);
    made.GetPlayRateAndScale(&rate, &scale);
    made.GetAudioSampleRate(&sr);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    // Music brings no picture to take a size or rate from, so these are the control's own choice:
    // 30000 / 1001 is about 29.97 frames per second.
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(scale, 30000u);
    EXPECT_EQ(sr, 48000u);
    ASSERT_NE(placed, nullptr);
    // Starts at 9 so that the 1 expected below must have been written by the call.
    unsigned track = 9, index = 0;
    ASSERT_EQ(made.GetTrackAndEntryIndicesFromInternalEntryAddress(placed, &track, &index, true), 0u);
    EXPECT_EQ(track, 1u);

    // An empty collection cannot make one.
    PasteFixture none(nullptr);
    Collection empty;
    // With nothing to place, the call answers 5 and no storyboard is announced.
    EXPECT_EQ(none.control->SetClipboardRepresentationCollection(&empty, nullptr), 5u);
    EXPECT_TRUE(none.adopter->adopted.empty());
}

// Sets the value under `key` of every node of class `name` in the tree.
void Tamper(QBMediaPlayerSerializationObject* node, const std::string& name, unsigned long long key,
            const std::function<void(QBMediaPlayerSerializationObject*)>& change)
{
    QBMediaPlayerSerializationObject::NumericMapType children;
    // A nonzero status means the node has no map of children, which ends the recursion.
    if (node->GetMap(&children)) return;
    // The map is local but holds pointers to the nodes, so a change made through them reaches the
    // tree itself.
    for (auto& [k, child] : children) {
        // The key alone is not enough, because classes number their values independently: the
        // cases below use 1026 in two classes for two different things.
        if (node->GetSerializedClassName() == name && k == key) change(child);
        Tamper(child, name, key, change);
    }
}

// A representation as another program might write it: a good one, serialized and altered.
std::unique_ptr<Rep> Altered(Rep* good, const std::string& name, unsigned long long key,
                             const std::function<void(QBMediaPlayerSerializationObject*)>& change)
{
    std::unique_ptr<QBMediaPlayerSerializationObject> node(QBMediaPlayerSerializationObject::Create());
    EXPECT_EQ(good->Serialize(node.get()), 0u);
    Tamper(node.get(), name, key, change);
    // May be null when the altered tree does not read back, so the caller has to check.
    return std::unique_ptr<Rep>(Rep::Create(node.get()));
}

// Items from other programs that no storyboard holds: refused with 2, nothing changed.
TEST(TimelinePaste, ItemsNoStoryboardHoldsAreRefusedUntouched)
{
    // The lambdas below hold these strings by reference and run later in the loop, so the strings
    // must outlive them.
    const std::string visual = QBMediaPlayerPlayListEntryVisual::kClassName, entry = Entry::kClassName;
    struct Case {
        const char* what;
        // A function and not a finished object, so that each item is built under its own trace and
        // a failure there is reported with the case's name.
        std::function<std::unique_ptr<Rep>()> make;
    };
    const Case cases[] = {
        {"a title without a frame rate",
         [&] {
             auto t = TitleOf(50);
             std::unique_ptr<Rep> good(Rep::Create(static_cast<QBMediaPlayerPlayListEntryVisual*>(t.get())));
             return Altered(good.get(), visual, 1026, [](auto* n) { n->SetUInt32(0); });
         }},
        {"a title laid out for a 1 x 1 frame",
         [] {
             auto t = TitleOf(50);
             // Where 1280 × 720 gave a factor of 1.5, this size would ask for factors of 1920 and
             // 1080.
             t->SetFrameSizeBaselines(1, 1);
             return std::unique_ptr<Rep>(Rep::Create(static_cast<QBMediaPlayerPlayListEntryVisual*>(t.get())));
         }},
        {"a clip whose in point is not a number",
         [&] {
             auto good = ClipRep(50, "/clips/B.mov");
             // Ordered comparisons with NaN are all false, so a plain check for too small or too
             // large would let this value pass.
             return Altered(good.get(), entry, 1026, [](auto* n) { n->SetDouble(std::nan("")); });
         }},
        {"a title of nearly 2^32 frames",
         [] {
             auto t = TitleOf(1);
             // 0xFFFFFFF0 is 16 short of 2^32. Placed at the play head's frame 50, its end would
             // wrap in 32 bits to frame 34, ahead of its start.
             t->OverrideOriginalNumFrames(0xFFFFFFF0u);
             return std::unique_ptr<Rep>(Rep::Create(static_cast<QBMediaPlayerPlayListEntryVisual*>(t.get())));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new storyboard for each case, so that what one leaves behind cannot affect the next.
        PasteFixture f(Clips(2));
        auto rep = c.make();
        if (!rep) {
            ADD_FAILURE() << "the representation did not read back: nothing to paste";
            // Goes on to the remaining cases, where an ASSERT would end the whole test.
            continue;
        }
        ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(50, false), 0u);
        // Some address that is not null and is never followed; it shows that a refused paste sets
        // the output to null.
        Entry* placed = reinterpret_cast<Entry*>(&f);
        EXPECT_EQ(f.control->SetClipboardRepresentationPlayListEntry(rep.get(), &placed), 2u);
        EXPECT_EQ(placed, nullptr);
        Collection drop;
        // The collection takes the representation over, so the drop comes after the single paste,
        // which still needed it.
        drop.AddPlayListEntry(rep.release());
        // x 300 lies in the second cell, which spans 200 to 360, so the drop has a clip under it
        // and is refused for the item itself.
        EXPECT_EQ(f.control->SetClipboardRepresentationCollection(&drop, 300, 150, nullptr), 2u);
        // The snapshot went back: the shown storyboard holds what it held.
        EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 100}));
        // A title would land on visual track 1, which the lengths of track 0 do not cover.
        unsigned titles = 0;
        f.Shown().GetNumVisualTrackEntries(1, &titles);
        EXPECT_EQ(titles, 0u);
    }
}

// The storyboard's replacement removes the old pair before it re-parses: a failure there is
// undone by the paste's snapshot.
class ReplaceFailingStoryboard : public Storyboard {
public:
    // Initialises this object itself, since Storyboard::Create would give a plain Storyboard
    // without the override below.
    ReplaceFailingStoryboard() { EXPECT_EQ(Init(this, 1920, 1080, 1, 25, 48000, 1.0), 0u); }
    unsigned TemplateReplaceEntryVisualAndAudible(Visual* oldVisual, Audible* oldAudible, Visual* newVisual,
                                                  Audible* newAudible, Visual** storedVisual,
                                                  Audible** storedAudible) override
    {
        // The real replacement runs first and its status is dropped, so the storyboard has already
        // changed when the error is reported. Returning 5 alone would leave nothing to undo.
        Storyboard::TemplateReplaceEntryVisualAndAudible(oldVisual, oldAudible, newVisual, newAudible, storedVisual,
                                                         storedAudible);
        return 5;  // as when the re-parse after the removal fails
    }
};

TEST(TimelinePaste, AReplacementThatFailsHalfWayIsUndone)
{
    auto s = std::make_unique<ReplaceFailingStoryboard>();
    for (int i = 0; i < 3; ++i) storyboard_test::appendPair(*s, 100);
    // Under the lock a clip takes another's place instead of being inserted, which leads the paste
    // to the overridden method.
    s->SetTemplateLockState(QBMediaPlayerPlayList::TemplateLocked);
    PasteFixture f(std::move(s));
    auto rep = ClipRep(100, "/clips/R.mov");
    Entry* out = nullptr;
    // x = 40 + 160 + 80 = 280 is the middle of the second cell, so entry 1 is the one replaced.
    EXPECT_EQ(f.control->SetClipboardRepresentationPlayListEntry(rep.get(), 40 + 160 + 80, 150, &out), 5u);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(f.adopter->adopted.size(), 1u) << "the snapshot is shown";
    EXPECT_EQ(f.Lengths(), (std::vector<unsigned>{100, 100, 100}));
    // The new clip is 100 frames long as well, so the lengths would agree even without the undo.
    // The file name tells the two apart.
    auto* restored = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(storyboard_test::visualAt(f.Shown(), 0, 1));
    ASSERT_NE(restored, nullptr);
    std::string name;
    ASSERT_EQ(restored->GetFileName(&name), 0u);
    EXPECT_EQ(QBMediaPlayerPlayListDump::basefile(name), "A001.mov") << "the old clip is back in its place";
}

}  // namespace

namespace {

using TransitionRep = QBMediaPlayerClipboardRepresentationPlayListEntryTransition;

// A copied default transition of `frames` frames.
std::unique_ptr<TransitionRep> DefaultTransition(unsigned frames)
{
    // Two clips, because a transition leads from one clip to the next.
    auto s = Clips(2);
    EXPECT_EQ(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(0, 0), 0u);
    auto* v = storyboard_test::visualAt(*s, 0, 0);
    auto* a = storyboard_test::audibleAt(*s, 0, 0);
    // Both transitions stay locked while Create reads them, and are unlocked in reverse order.
    v->LockTransition();
    a->LockTransition();
    std::unique_ptr<TransitionRep> t(TransitionRep::Create(v->GetTransition(), a->GetTransition(), frames));
    a->UnlockTransition();
    v->UnlockTransition();
    return t;
}

TEST(TimelinePaste, APasteGivesTransitionsToTheSelectionThenPlacesTheClips)
{
    PasteFixture f(Clips(3));
    auto* first = storyboard_test::visualAt(*f.s, 0, 0);
    Pickable r;
    ASSERT_EQ(f.control->SelectObject(first, Pickable::Entry, &r, true), 0u);
    f.control->SetPickedObjects({r});
    // The selection is on entry 0 and the play head on entry 2, so the two targets cannot be
    // confused: transitions go by the selection, clips by the head.
    ASSERT_EQ(f.s->SetFrameIndexPlayHeadLocation(250, false), 0u);  // inside entry 2
    Collection c;
    c.AddPlayListEntryTransition(DefaultTransition(20).release());
    c.AddPlayListEntry(ClipRep(150, "/clips/P.mov").release());
    Entry* out = nullptr;
    ASSERT_EQ(f.control->SetClipboardRepresentationCollection(&c, &out), 0u);
    Storyboard& shown = f.Shown();
    unsigned n = 0;
    ASSERT_EQ(shown.GetNumVisualTrackEntries(0, &n), 0u);
    // Three clips and the pasted one; the transition belongs to an entry and adds none.
    ASSERT_EQ(n, 4u);
    auto* head = storyboard_test::visualAt(shown, 0, 0);
    EXPECT_NE(head->GetTransition(), nullptr) << "the selected clip got the transition";
    EXPECT_EQ(out, head) << "the entry the transition went to is focused";
    auto* pasted = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(storyboard_test::visualAt(shown, 0, 3));
    ASSERT_NE(pasted, nullptr);
    std::string name;
    ASSERT_EQ(pasted->GetFileName(&name), 0u);
    EXPECT_EQ(QBMediaPlayerPlayListDump::basefile(name), "P.mov") << "after the entry under the play head";
    EXPECT_TRUE(f.control->PickedObjects().empty());

    // A transition pasted while something other than an entry is selected fails as a whole.
    Pickable background;
    background.objectType = Pickable::Background;
    f.control->SetPickedObjects({background});
    // Taken after the first paste, so four entries are what the failed one has to leave in place.
    const auto lengths = f.Lengths();
    Collection again;
    again.AddPlayListEntryTransition(DefaultTransition(20).release());
    again.AddPlayListEntry(ClipRep(150, "/clips/Q.mov").release());
    EXPECT_EQ(f.control->SetClipboardRepresentationCollection(&again, &out), 4u);
    // out still held the entry from the first paste, so a null here means that the failing call
    // reset it.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(f.Lengths(), lengths);
    // Metadata or a transition cannot be dropped at a point.
    auto t = DefaultTransition(20);
    EXPECT_EQ(f.control->SetClipboardRepresentationPlayListEntryTransition(t.get(), 100, 100, &out), 21u);
}

}  // namespace
