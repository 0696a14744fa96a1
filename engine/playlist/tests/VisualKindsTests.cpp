/*
 * Exercises three kinds of visual entry by themselves: solid colours, titles and video clips built
 * from file descriptions made in memory. The solid and title tests follow settings through to
 * thumbnail pixels, read as 8-bit BGRA. The video tests follow frame counts, template matching and
 * importer user data, including keyframe positions derived from that data. Copying and equality
 * come up for each kind, because each leaves different things out of the comparison. The last two
 * tests cover locking between entries and the ownership of transitions.
 */
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "libs/metadata/MetadataTupleStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>
#include <thread>

using Visual = QBMediaPlayerPlayListEntryVisual;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using Video = QBMediaPlayerPlayListEntryVisualVideo;
using CS = QBMediaPlayerEnums::ColorSpace;

namespace {

// The text has to be white, or at least contain red, because inked counts only pixels whose red
// byte is above zero.
QBMediaPlayerStringAttribute dejaVu(float height)
{
    // Not a readable path here: fontconfig finds the installed family.
    return QBMediaPlayerStringAttribute("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), height);
}

// Bounding box of pixels whose alpha (last datum of BGRA) is not zero.
bool inked(QBMediaPlayerImage& img, unsigned* x0, unsigned* y0, unsigned* x1, unsigned* y1)
{
    unsigned w, h;
    img.GetDimensions(&w, &h);
    void* p;
    img.GetPixelsPtr(&p, nullptr);
    // Only right for 8-bit BGRA with rows packed at 4 * w bytes; another format or padded rows
    // would make the index below read the wrong bytes.
    auto* px = static_cast<std::uint8_t*>(p);
    bool any = false;
    *x0 = *y0 = ~0u;
    *x1 = *y1 = 0;
    // Red must be above zero as well as alpha, so an opaque black or pure blue ground does not
    // count as text.
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            if (px[(std::size_t(y) * w + x) * 4 + 3] && (px[(std::size_t(y) * w + x) * 4 + 2] > 0)) {
                any = true;
                *x0 = std::min(*x0, x);
                *y0 = std::min(*y0, y);
                *x1 = std::max(*x1, x);
                *y1 = std::max(*y1, y);
            }
    // When this is false the box is inside out (x0 is the largest unsigned, x1 is 0) and must not
    // be used.
    return any;
}

// Frames per second are scale / rate: 1001 and 30000 give 29.97, 1 and 25 give 25.
QBMediaPlayerFileInfoVideoEx movie(unsigned frames, unsigned rate, unsigned scale)
{
    QBMediaPlayerFileInfoVideoEx info;
    info.numFrames = frames;
    info.rate = rate;
    info.scale = scale;
    info.width = 1920;
    info.height = 1080;
    info.codecFourCC = 0x51424844;  // 'QBHD'
    info.numberOfStreams = 1;
    return info;
}

}  // namespace

TEST(SolidColor, ColourRangeOpacityAndThumbnail)
{
    // The range check has no tolerance: even a rounding error above 1 is refused, so callers must
    // clamp first.
    EXPECT_EQ(Solid::Create(1.0000001, 0, 0, 1, 10, 1, 25), nullptr);
    EXPECT_EQ(Solid::Create(0, -0.1, 0, 1, 10, 1, 25), nullptr);
    std::unique_ptr<Solid> s(Solid::Create(1.0, 0.5, 0.0, 0.5, 10, 1, 25));
    ASSERT_TRUE(s);
    double o;
    s->GetOpacity(&o);
    EXPECT_EQ(o, 0.5);
    // One component out of range refuses the whole colour, and the reads below find the earlier
    // one intact.
    EXPECT_EQ(s->SetColor(0, 0, 2, 1), 2u);
    double r, g, b, a;
    s->GetColor(&r, &g, &b, &a);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(a, 0.5);

    QBMediaPlayerImage img;
    ASSERT_EQ(s->GetThumbnail(8, 4, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1, &img, true), 0u);
    void* p;
    img.GetPixelsPtr(&p, nullptr);
    // Green 0.5 * 255 = 127.5 is cut to 127, not rounded up. Red stays 255 although the alpha is
    // 0.5, so the colour bytes are not multiplied by alpha.
    const auto* px = static_cast<std::uint8_t*>(p);
    EXPECT_EQ(px[0], 0);    // blue
    EXPECT_EQ(px[1], 127);  // green
    EXPECT_EQ(px[2], 255);  // red
    EXPECT_EQ(s->LoadThumbnail(0, 4, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1, true), 2u);

    QBMediaPlayerPlayListEntryVisualizationAsset asset;
    ASSERT_EQ(s->GetEntryVisualizationAsset(16, 9, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1,
                                            true, &asset),
              0u);
    EXPECT_EQ(asset.kind, 4u);
    EXPECT_TRUE(asset.notAPlaceholder);
    ASSERT_TRUE(asset.thumbnail);
    unsigned w;
    asset.thumbnail->GetWidth(&w);
    EXPECT_EQ(w, 16u);
    // Handing the asset back returns the picture to the cache.
    ASSERT_EQ(s->ReleaseEntryVisualizationAsset(&asset), 0u);
    // The pointer is cleared on release, so the asset no longer refers to a picture that the entry
    // holds again.
    EXPECT_EQ(asset.thumbnail, nullptr);
    s->systemOwnedPlaceholder = true;
    s->GetEntryVisualizationAsset(16, 9, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1, false,
                                  &asset);
    EXPECT_FALSE(asset.notAPlaceholder);

    // Copying through the base class has to keep both the concrete kind, which the cast checks,
    // and the placeholder flag.
    std::unique_ptr<Visual> copy(Visual::Copy(s.get()));
    auto* sc = dynamic_cast<Solid*>(copy.get());
    ASSERT_TRUE(sc);
    EXPECT_TRUE(sc->systemOwnedPlaceholder);
    EXPECT_TRUE(*sc == *s);

    s->SetTemplateRestriction(QBMediaPlayerPlayListEntry::ReplacementRequired);
    // Only the argument differs between the two calls: with true the ReplacementRequired
    // restriction blocks the call, with false it does not.
    EXPECT_EQ(s->InvalidateThumbnail(true), 4u);
    EXPECT_EQ(s->InvalidateThumbnail(false), 0u);
}

TEST(Title, DefaultsNamesCaptionsAndEquality)
{
    Title t;
    unsigned rate, scale, frames;
    t.GetFrameRateAndScale(&rate, &scale);
    t.GetOriginalNumFrames(&frames);
    // A new title runs 300 * 1001 / 30000 = 10.01 seconds.
    EXPECT_EQ(rate, 1001u);
    EXPECT_EQ(scale, 30000u);
    EXPECT_EQ(frames, 300u);
    EXPECT_TRUE(t.UsesImplicitAlphaForCompositing());
    EXPECT_FALSE(t.renderExplicitColorBackplate);
    ASSERT_EQ(t.SetTitleName("Opening"), 0u);
    EXPECT_EQ(t.SetTitleName(""), 2u);
    std::string name;
    t.GetTitleName(&name);
    EXPECT_EQ(name, "Opening");
    // The copy constructor does not carry the name over, which is why equality must ignore it for
    // a copy to equal its source.
    Title copy(t);
    copy.GetTitleName(&name);
    EXPECT_TRUE(name.empty());
    copy.SetStringAttribute(dejaVu(40));
    EXPECT_TRUE(copy == t);  // the style and the name are not compared
    copy.SetTitleString("x");
    EXPECT_FALSE(copy == t);

    Title unnamed;
    // The caption is the first line that is not blank, with its surrounding spaces removed; if all
    // lines are blank it is empty.
    unnamed.SetTitleString("\n  word\nsecond line");
    EXPECT_EQ(unnamed.Caption(), "word");
    unnamed.SetTitleString(" \n \n");
    EXPECT_EQ(unnamed.Caption(), "");
    EXPECT_EQ(unnamed.SetExplicitColorBackplateColor(0, 0, 1.5, 1), 2u);
}

TEST(Title, StyleChangesKeepTheTextCentred)
{
    const auto small = dejaVu(20);
    std::unique_ptr<Title> t(Title::Create("Centre", &small));
    ASSERT_TRUE(t);
    t->SetOrigin(100, 100);
    // A new colour leaves the text box the same size, so the origin must stay exactly where it
    // was; hence the exact comparison.
    auto recoloured = small;
    recoloured.SetInnerColor(QBMediaPlayerStringColor(1, 0, 0, 1));
    t->SetStringAttribute(recoloured);
    double x, y;
    t->GetOrigin(&x, &y);
    EXPECT_EQ(x, 100.0);
    EXPECT_EQ(y, 100.0);
    // Doubling the height enlarges the box around a fixed centre. If it became 60 wider, for
    // example, x would go from 100 to 70.
    t->SetStringAttribute(dejaVu(40));
    t->GetOrigin(&x, &y);
    EXPECT_LT(x, 100.0);  // the box grew: the origin moves left and up by half the growth
    EXPECT_LT(y, 100.0);
}

TEST(Title, ThumbnailFitsTextIntoThreeQuarters)
{
    const auto style = dejaVu(24);
    std::unique_ptr<Title> t(Title::Create("Wide title", &style));
    QBMediaPlayerImage img;
    ASSERT_EQ(t->GetThumbnail(160, 90, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1, &img, true),
              0u);
    unsigned x0, y0, x1, y1;
    // Must stop the test when nothing is drawn: with the untouched start values, x1 - x0 + 1 wraps
    // round to 2 and both size checks would pass on an empty picture.
    ASSERT_TRUE(inked(img, &x0, &y0, &x1, &y1));
    // The limits are 120 + 4 = 124 wide and, as 90 * 3 / 4 is cut to 67, 71 high. The + 1 is there
    // because both edges of the box are inclusive.
    EXPECT_LE(x1 - x0 + 1, 160u * 3 / 4 + 4);
    EXPECT_LE(y1 - y0 + 1, 90u * 3 / 4 + 4);
    EXPECT_NEAR(double(x0 + x1) / 2, 80.0, 8.0);  // centred

    // An empty text leaves the back-plate; nothing divides by the empty box.
    t->SetTitleString("");
    t->renderExplicitColorBackplate = true;
    t->SetExplicitColorBackplateColor(0, 0, 1, 1);
    ASSERT_EQ(t->GetThumbnail(16, 9, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1, &img, true),
              0u);
    void* p;
    img.GetPixelsPtr(&p, nullptr);
    EXPECT_EQ(static_cast<std::uint8_t*>(p)[0], 255);  // blue back-plate
}

TEST(Video, EntriesFromFileDescriptions)
{
    EXPECT_EQ(Video::CreateFromFileInfo("/a.mov", movie(0, 1001, 30000), true, nullptr), nullptr);
    // A false third argument is enough for a refusal, even with a usable frame count.
    EXPECT_EQ(Video::CreateFromFileInfo("/a.mov", movie(300, 1001, 30000), false, nullptr), nullptr);
    const std::vector<QBMediaPlayerFileInfoAudioTrack> audio = {{48000, 46000, 1}, {48000, 0, 1}};
    std::unique_ptr<Video> v(Video::CreateFromFileInfo("/clips/a.mov", movie(30, 1001, 30000), true, &audio));
    ASSERT_TRUE(v);
    unsigned frames;
    v->GetOriginalNumFrames(&frames);
    EXPECT_EQ(frames, 30u);
    std::string name;
    v->GetFileName(&name);
    EXPECT_EQ(name, "/clips/a.mov");

    // A template of 100 frames at 25 fps needs 120 frames of a 30 fps file.
    std::unique_ptr<Video> tmpl(Video::CreateFromFileInfo("/t.mov", movie(100, 1, 25), true, nullptr));
    tmpl->SetNormalizedPointIn(0.1);
    // 100 frames at 25 fps last 4 seconds, which is 120 frames at 30 fps, so 119 is one too few.
    EXPECT_EQ(Video::CreateFromFileInfo("/n.mov", movie(119, 1, 30), true, nullptr, *tmpl), nullptr);
    std::unique_ptr<Video> r(Video::CreateFromFileInfo("/n.mov", movie(500, 1, 30), true, nullptr, *tmpl));
    ASSERT_TRUE(r);
    r->GetOriginalNumFrames(&frames);
    // The surplus of the 500 frames is cut off, so the entry lasts as long as the template. That
    // keeps the copied in point meaningful: 0.1 is about 0.4 seconds into either clip.
    EXPECT_EQ(frames, 120u);
    // The new entry takes over the template's identity, not just its timing.
    EXPECT_EQ(r->GetGUID(), tmpl->GetGUID());
    double in;
    r->GetNormalizedPointIn(&in);
    EXPECT_EQ(in, 0.1);
    // With equal rates no conversion is needed, and a file of exactly the template's length is
    // enough.
    std::unique_ptr<Video> same(Video::CreateFromFileInfo("/n.mov", movie(100, 1, 25), true, nullptr, *tmpl));
    ASSERT_TRUE(same);
    same->GetOriginalNumFrames(&frames);
    EXPECT_EQ(frames, 100u);

    EXPECT_EQ(v->TruncateFileNameToShortName(), 0u);
    v->GetFileName(&name);
    EXPECT_EQ(name, "a.mov");
    // A name without a directory has nothing left to cut, and that is reported as 2 rather than as
    // success.
    EXPECT_EQ(v->TruncateFileNameToShortName(), 2u);
}

TEST(Video, ImporterUserData)
{
    std::unique_ptr<Video> a(Video::CreateFromFileInfo("/a.mov", movie(30, 1, 30), true, nullptr));
    std::unique_ptr<Video> b(Video::CreateFromFileInfo("/a.mov", movie(30, 1, 30), true, nullptr));
    int subtype;
    // Without user data the answer is 4. The first argument may be null when only the subtype is
    // wanted.
    EXPECT_EQ(a->GetImporterUserData(nullptr, &subtype), 4u);
    EXPECT_TRUE(*a == *b);
    const unsigned char bytes[] = {1, 2, 3, 4};
    std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> data(QBMediaPlayerImporterUserDataQBHD::Create(bytes, 4));
    // The unique_ptr goes on owning the data, so the same object can be given to both entries.
    ASSERT_EQ(a->SetImporterUserData(data.get()), 0u);
    ASSERT_EQ(b->SetImporterUserData(data.get()), 0u);
    EXPECT_FALSE(*a == *b);  // entries that hold user data never compare equal
    EXPECT_FALSE(a->ImporterUserDataIsTrivial());
    ASSERT_EQ(a->SetImporterUserData(data.get()), 0u);  // equal data: nothing changes
    ASSERT_EQ(a->GetImporterUserData(nullptr, &subtype), 0u);
    EXPECT_EQ(subtype, data->GetSubtype());
    ASSERT_EQ(a->SetImporterUserData(nullptr), 0u);
    EXPECT_EQ(a->GetImporterUserData(nullptr, &subtype), 4u);
    EXPECT_TRUE(a->ImporterUserDataIsTrivial());
}

// The keyframes of a clip's corrections, as the timeline marks them on its cell: where each
// lies along the frames played, counted from the clip's own first unique frame number.
TEST(Video, KeyframeLocationsAlongThePlayedFrames)
{
    // 31 frames have 30 steps from first to last, so a normalized point of n / 30.0 falls on frame
    // n.
    QBMediaPlayerFileInfoVideoEx info = movie(31, 1, 30);
    // Corrections name frames by unique number, so with this start the keyframe 1010 is the clip's
    // frame 10.
    info.startingUniqueFrameNumber = 1000;
    info.startingUniqueFrameNumberKnown = true;
    std::unique_ptr<Video> v(Video::CreateFromFileInfo("/a.mov", info, true, nullptr));
    std::vector<double> at;
    ASSERT_EQ(v->GetKeyframeLocations(1, 30, &at), 0u);
    EXPECT_TRUE(at.empty()) << "no corrections, no keyframes";

    // Builds one correction record; only its frame number in UFRM varies, and the expected
    // locations follow from that number.
    const auto key = [](std::int64_t frame) {
        return qb::Value(qb::Dictionary{{"CTLPData", qb::Value(qb::Array{qb::Value(std::int64_t{0x42575043}), qb::Value(std::int64_t{0})})},
                                        {"UFRM", qb::Value(frame)},
                                        {"WBAL", qb::Value(qb::Array{qb::Value(1.0), qb::Value(1.0), qb::Value(1.0), qb::Value(1.0)})}});
    };
    std::error_code ec;
    // Out of order, and one before the clip's first frame (from another clip's numbers).
    const auto bytes = qb::MetadataTupleStream::write(
        qb::Dictionary{{"PRCS", qb::Value(std::int64_t{65535})},
                       {"CTLp", qb::Value(qb::Array{key(1020), key(1010), key(990)})}},
        ec);
    ASSERT_TRUE(bytes) << ec.message();
    std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> data(
        QBMediaPlayerImporterUserDataQBHD::Create(bytes->data(), bytes->size()));
    ASSERT_EQ(v->SetImporterUserData(data.get()), 0u);
    // A location is (frame - in) / (out - in). Playing 5 to 30 gives (10 - 5) / 25 = 0.2 and (20 -
    // 5) / 25 = 0.6; playing 5 to 15 drops frame 20, and 12 to 30 drops frame 10. Number 990 lies
    // ten frames before the clip and appears in no row. Results come in ascending order although
    // the records do not.
    const struct {
        unsigned in, out;
        std::vector<double> at;
    } rows[] = {{0, 30, {10.0 / 30, 20.0 / 30}}, {5, 30, {0.2, 0.6}}, {5, 15, {0.5}}, {12, 30, {8.0 / 18}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "played " << r.in << " to " << r.out);
        // Each row's in point lies below the out point still set from the row before (12 against
        // 15 in the last one), so the window is not inverted between the two calls.
        ASSERT_EQ(v->SetNormalizedPointIn(r.in / 30.0), 0u);
        ASSERT_EQ(v->SetNormalizedPointOut(r.out / 30.0), 0u);
        ASSERT_EQ(v->GetKeyframeLocations(1, 30, &at), 0u);
        // Has to stop the row on a wrong count, because the loop below indexes both vectors by the
        // same i.
        ASSERT_EQ(at.size(), r.at.size());
        for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], r.at[i], 1e-6);
    }
}

TEST(Video, OppositeComparisonsAndCopiesDoNotDeadlock)
{
    std::unique_ptr<Video> a(Video::CreateFromFileInfo("/a.mov", movie(30, 1, 30), true, nullptr));
    std::unique_ptr<Video> b(Video::CreateFromFileInfo("/b.mov", movie(30, 1, 30), true, nullptr));
    const unsigned char bytes[] = {9, 9};
    std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> data(QBMediaPlayerImporterUserDataQBHD::Create(bytes, 2));
    // Each thread compares and copies in its own direction while the other changes its own
    // entry's user data; with one user-data lock held at a time this finishes. (Plain fields
    // are the playlist's to guard, so nothing here assigns across threads.)
    auto work = [&](Video* mine, Video* other) {
        // If a comparison or copy held both entries' locks at once, one thread could hold a's and
        // wait for b's while the other did the reverse. Many rounds give that overlap a chance to
        // happen.
        for (int i = 0; i < 2000; ++i) {
            (void)(*mine == *other);
            Video copy(*other);
            // Alternates between data and none, so the other thread meets both states; the shared
            // data object itself is only passed in.
            mine->SetImporterUserData(i % 2 ? data.get() : nullptr);
        }
    };
    std::thread t1(work, a.get(), b.get());
    std::thread t2(work, b.get(), a.get());
    // A deadlock would show as a join that does not return, not as a failed check.
    t1.join();
    t2.join();
    SUCCEED();
}

TEST(Visual, TransitionsAreCopiedAndOwned)
{
    std::unique_ptr<Solid> s(Solid::Create(0, 0, 0, 1, 10, 1, 25));
    EXPECT_FALSE(s->HasTransition());
    QBMediaPlayerPlayListEntryTransitionVisualDissolve d;
    d.SetFrontEntryNormalizedTransitionStart(0.6);
    ASSERT_EQ(s->SetTransition(&d), 0u);
    EXPECT_TRUE(s->HasTransition());
    d.SetFrontEntryNormalizedTransitionStart(0.1);  // the entry holds its own copy
    // GetTransition hands out a pointer to the entry's own object, which SetTransition can
    // replace, so it is used only between lock and unlock.
    s->LockTransition();
    double start;
    s->GetTransition()->GetFrontEntryNormalizedTransitionStart(&start);
    s->UnlockTransition();
    EXPECT_EQ(start, 0.6);
    std::unique_ptr<Visual> copy(Visual::Copy(s.get()));
    ASSERT_TRUE(copy->HasTransition());
    // The copy must own a separate transition; with a shared one, clearing the source's below
    // would take it from the copy too.
    EXPECT_NE(copy->GetTransition(), s->GetTransition());
    ASSERT_EQ(s->SetTransition(nullptr), 0u);
    EXPECT_FALSE(s->HasTransition());
    EXPECT_TRUE(copy->HasTransition());
}
