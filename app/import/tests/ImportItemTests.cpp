// Imported clips over media made at test time: creation, copies and pairs, per-eye paths,
// thumbnails, time code.
#include <gtest/gtest.h>

#include <cmath>

#include "app/import/ZQSImportItem.h"
#include "app/import/tests/ImportFixtures.h"
#include "libs/common/TimeCode.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/sources/mxf/PanasonicMxfSource.h"
#include "libs/common/ConversionParameterKeys.h"

namespace {

namespace fs = std::filesystem;
using namespace qb;
using namespace qb::transcode;
using importtest::media;

// Adds the entry or overwrites it in the description passed by value, and hands that back, so
// calls can be nested. The description must be a dictionary: the pointer from dictionary() is
// followed unchecked.
qb::Value with(qb::Value d, const std::string& key, qb::Value v) {
    (*d.dictionary())[key] = std::move(v);
    return d;
}

// Needs a dictionary just as with does; erasing a key that is not there changes nothing.
qb::Value without(qb::Value d, const std::string& key) {
    d.dictionary()->erase(key);
    return d;
}

// A clip without a plug-in gives "-", so the tables can state that case as plain text.
std::string pluginName(const ZQSImportItem& c) { return c.pluginClass() ? c.pluginClass()->className() : "-"; }

struct Creation {
    const char* name;
    // Functions rather than values, so each description is made when its row runs and a failure
    // there is reported under the row's name. A null left value means a clip with one eye.
    std::function<qb::Value()> right, left;
    int group, sourceType;
    std::string plugin;
    bool is3D, is420, pipe;
    std::size_t sources, movies;
    bool thumbnail;
};

// Each kind of description the import flow hands over, and descriptions made by hand for the
// groupings no fixture gives.
TEST(ImportItem, CreationFromDescriptions) {
    // The first call makes the media. Stopping here when that failed keeps with and without from
    // being handed descriptions of files that were never made.
    ASSERT_TRUE(media().made);
    const auto& m = media();
    auto none = [] { return qb::Value(); };
    // Two sources do not make a clip 3D: the .MOV pair keeps grouping 6 and is3D stays false,
    // while the MP4 pair moves from grouping 0 to 1. Movie clips list sources and no movies; still
    // clips list one of each per eye. In the row for grouping 9 the file is gone, and the source
    // is still counted but gives no thumbnail.
    const std::vector<Creation> table = {
        {"camera MP4", [&] { return m.movie(m.right); }, none, 0, 0, "QB_ZORVI_Transcode", false, true, true, 1, 0, true},
        {"stereo MP4 pair", [&] { return m.movie(m.right); }, [&] { return m.movie(m.left); }, 1, 0,
         "QB_ZORVI_Transcode", true, true, true, 2, 0, true},
        {"JPEG run", [&] { return m.still(); }, none, 0, 1, "QB_JPG_Transcode", false, true, true, 1, 1, true},
        {"JPEG pair", [&] { return m.still(); }, [&] { return m.still(); }, 1, 1, "QB_JPG_Transcode", true, true, true, 2, 2, true},
        {".MOV", [&] { return m.movie(m.mov); }, none, 6, 0, "QB_ZORVI_Transcode", false, true, true, 1, 0, true},
        {".MOV pair", [&] { return m.movie(m.mov); }, [&] { return m.movie(m.mov); }, 6, 0, "QB_ZORVI_Transcode",
         false, true, true, 2, 0, true},
        // No card plug-in exists: the card keeps its sources and thumbnail, and has no pipe.
        {"OP-Atom card pair", [&] { return m.card(m.cardRight); }, [&] { return m.card(m.cardLeft); }, 8, 0, "-", true,
         false, false, 2, 2, true},
        {"grouping 7", [&] { return with(m.card(m.cardRight), kClipGrouping, 7); }, none, 7, 0,
         "QB_ZORVI_Transcode", false, false, false, 0, 0, false},
        {"grouping 9, file gone", [&] { return with(with(m.movie(m.right), kClipGrouping, 9), kSourceFilePath,
                                                    qb::Array{"/nowhere/CLIP.XML"}); },
         none, 9, 0, "-", false, false, false, 1, 0, false},
        {"no metadata", [&] { return without(m.movie(m.right), kClipMetadata); }, none, 0, 0, "QB_ZORVI_Transcode",
         false, true, true, 1, 0, true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        const qb::Value r = c.right(), l = c.left();
        auto item = ZQSImportItem::fromDescriptions(r, l);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->groupType(), c.group);
        EXPECT_EQ(item->sourceType(), c.sourceType);
        EXPECT_EQ(pluginName(*item), c.plugin);
        EXPECT_EQ(item->is3D(), c.is3D);
        EXPECT_EQ(item->is420(), c.is420);
        EXPECT_EQ(item->newConversionPipe() != nullptr, c.pipe);
        EXPECT_EQ(item->mediaSources().size(), c.sources);
        EXPECT_EQ(item->movies().size(), c.movies);
        EXPECT_EQ(item->thumbnail().has_value(), c.thumbnail);
        // Size, frame count and rate are checked against the right description, also for pairs.
        EXPECT_EQ(item->width(), r.find(kRDCFrameWidth)->toInt64());
        EXPECT_EQ(item->height(), r.find(kRDCFrameHeight)->toInt64());
        EXPECT_EQ(item->frameCount(), r.find(kClipFrameCount)->toInt64());
        // A new clip is untrimmed: its out point equals the frame count.
        EXPECT_EQ(item->outPoint(), item->frameCount());
        EXPECT_DOUBLE_EQ(item->frameRate(), *r.find(kClipSourceFrameRate)->toDouble());
        // One entry for each description given. The row without metadata still expects an entry,
        // and the next line shows that a dictionary stands in for what was absent.
        EXPECT_EQ(item->metadata().size(), l.isNull() ? 1u : 2u);
        EXPECT_TRUE(item->metadata()[0].isDictionary());
    }
    // The card pair lists the left clip's source first; paths keep the right clip first.
    auto card = ZQSImportItem::fromDescriptions(m.card(m.cardRight), m.card(m.cardLeft));
    EXPECT_EQ(card->paths()[0], m.cardRight.string());
    // The source list is held by base class, so the cast both reaches movie() and proves that a
    // card source was chosen.
    auto* first = dynamic_cast<qb::sources::MxfCardSource*>(card->mediaSources()[0].get());
    ASSERT_TRUE(first && first->movie());
    EXPECT_NE(first->movie()->files[0].string().find("0002L0"), std::string::npos);
    EXPECT_FALSE(ZQSImportItem::fromDescriptions({}, {}));
    // A camera file is the maker's only below group 2.
    EXPECT_TRUE(ZQSImportItem::fromDescriptions(with(m.movie(m.right), kFileIsValidZorvi, 1))->isZorvi());
    // Same flag, but the .MOV has grouping 6, so the flag alone does not decide.
    EXPECT_FALSE(ZQSImportItem::fromDescriptions(with(m.movie(m.mov), kFileIsValidZorvi, 1))->isZorvi());
}

// The base class keeps one bundle a process: each activation takes it over.
TEST(ImportItem, PluginsActivateInTurn) {
    // The folder need not exist: the plug-in is picked by the last part of the path, as the bare
    // names below show.
    auto* mov = ZQSImportItem::activatePlugin("/anywhere/QB_ZORVI_MOV_Transcode.plugin");
    ASSERT_TRUE(mov);
    EXPECT_EQ(QBConversionPipe::bundle()->filename(), "QB_ZORVI_MOV_Transcode.plugin");
    auto* jpg = ZQSImportItem::activatePlugin("QB_JPG_Transcode.plugin");
    ASSERT_TRUE(jpg);
    EXPECT_EQ(QBConversionPipe::bundle()->filename(), "QB_JPG_Transcode.plugin");
    // Activating a plug-in a second time returns the same pointer as before and makes its bundle
    // the current one again.
    EXPECT_EQ(ZQSImportItem::activatePlugin("QB_ZORVI_MOV_Transcode.plugin"), mov);
    EXPECT_EQ(QBConversionPipe::bundle()->filename(), "QB_ZORVI_MOV_Transcode.plugin");
    // The last two end in "..", which names no plug-in, even where a known plug-in name stands
    // earlier in the path.
    for (const char* bad : {"CanonCardTranscode.plugin", "", "..", "../QB_JPG_Transcode.plugin/.."})
        EXPECT_FALSE(ZQSImportItem::activatePlugin(bad)) << bad;
}

TEST(ImportItem, SplitAndPair) {
    ASSERT_TRUE(media().made);
    const auto& m = media();
    // Each eye gets its own reel name so that the checks below can tell whose metadata comes first
    // after the split.
    qb::Value r = with(m.movie(m.right), kClipMetadata, qb::Dictionary{{"REEL", "R"}});
    qb::Value l = with(m.movie(m.left), kClipMetadata, qb::Dictionary{{"REEL", "L"}});
    auto pair = ZQSImportItem::fromDescriptions(r, l);
    ASSERT_TRUE(pair);
    auto right = pair->copyRightItem(), left = pair->copyLeftItem();
    // A split eye turns back into a plain clip of group 0 with one path, yet it keeps the metadata
    // of both eyes.
    for (const auto* eye : {right.get(), left.get()}) {
        EXPECT_EQ(eye->groupType(), 0);
        EXPECT_EQ(eye->paths().size(), 1u);
        EXPECT_EQ(eye->metadata().size(), 2u);
        EXPECT_TRUE(eye->newConversionPipe());
    }
    EXPECT_EQ(right->paths()[0], m.right.string());
    EXPECT_EQ(left->paths()[0], m.left.string());
    // Each eye converts with its own metadata, which comes first.
    EXPECT_EQ(right->reelName(), "R");
    EXPECT_EQ(left->reelName(), "L");

    // Pairing the two eyes again gives the pair back.
    left->setInPoint(3);
    auto again = ZQSImportItem::fromPair(right.get(), left.get());
    EXPECT_EQ(again->groupType(), 1);
    // Paths stay in the order right, left, the same as in the pair made from descriptions.
    EXPECT_EQ(again->paths(), pair->paths());
    EXPECT_EQ(again->mediaSources().size(), 2u);
    EXPECT_TRUE(again->movies().empty());
    EXPECT_EQ(pluginName(*again), "QB_ZORVI_Transcode");
    EXPECT_EQ(again->reelName(), "R");
    // The right clip is required. A missing left clip is accepted, which the trim cases below make
    // use of.
    EXPECT_FALSE(ZQSImportItem::fromPair(nullptr, left.get()));

    // The trim of the right clip, mended when it is reversed.
    struct Trim {
        int in, out, frames, wantIn, wantOut;
    };
    // With in 500 and out 100 of 1000 frames, the in point is within the clip, so it stays and the
    // out point moves to the end, 1000. Of 300 frames, 500 lies past the end, so the in point
    // drops to 0 and the out point 100 stays. The third trim is in order and passes unchanged.
    for (const Trim t : {Trim{500, 100, 1000, 500, 1000}, Trim{500, 100, 300, 0, 100}, Trim{2, 9, 12, 2, 9}}) {
        ZQSImportItem a;
        a.setGroup(0, 0, {"/x/a.mp4"});
        a.setMovies({}, {}, std::nullopt, {}, t.frames, 8, 8, 25, false, 1, 0);
        a.setInPoint(t.in);
        a.setOutPoint(t.out);
        auto p = ZQSImportItem::fromPair(&a, nullptr);
        EXPECT_EQ(p->inPoint(), t.wantIn);
        EXPECT_EQ(p->outPoint(), t.wantOut);
    }

    // Two still sequences pair into a still pair with a movie per eye.
    auto s1 = ZQSImportItem::fromDescriptions(m.still());
    auto s2 = ZQSImportItem::fromDescriptions(m.still());
    auto stills = ZQSImportItem::fromPair(s1.get(), s2.get());
    EXPECT_EQ(stills->sourceType(), 1);
    // Unlike the MP4 pair above, whose movie list is empty, a still pair carries a movie for each
    // eye.
    EXPECT_EQ(stills->movies().size(), 2u);
    EXPECT_EQ(pluginName(*stills), "QB_JPG_Transcode");

    // An eye that has a path but neither a source nor a movie gives an empty clip.
    ZQSImportItem half;
    // Two paths, but one movie and one source, so the left eye at index 1 has neither to take
    // along.
    half.setGroup(1, 0, {"/x/r.mp4", "/x/l.mp4"});
    half.setMovies({std::make_shared<const ImportMovie>(ImportMovie{"/x/r.mp4", {}})},
                   {std::make_shared<qb::sources::MovieSource>()}, std::nullopt, {}, 1, 1, 1, 25, false, 1, 0);
    // The copy is an item without paths and without a pipe, not a null pointer, so callers must
    // look at its contents.
    EXPECT_TRUE(half.copyLeftItem()->paths().empty());
    EXPECT_FALSE(half.copyLeftItem()->newConversionPipe());
    ZQSImportItem bare;
    bare.setGroup(0, 0, {"/x/r.mp4"});
    // The same holds for the right eye when the clip has a path and nothing else.
    EXPECT_TRUE(bare.copyRightItem()->paths().empty());
}

TEST(ImportItem, PerEyePaths) {
    struct Case {
        int group, sourceType;
        std::vector<std::string> paths;
        std::optional<std::string> right0, right1, left0, left1;
        // Says whether a set path takes effect. The left path is checked against it as well.
        bool setChangesRight;
    };
    const std::vector<Case> table = {
        {0, 0, {"/r.mp4"}, "/r.mp4", std::nullopt, std::nullopt, std::nullopt, true},
        {1, 0, {"/r.mp4", "/l.mp4"}, "/r.mp4", std::nullopt, "/l.mp4", std::nullopt, true},
        // A still sequence answers path 0 (and path 1) for every index below its path count.
        {1, 1, {"/r.jpg", "/l.jpg"}, "/r.jpg", "/r.jpg", "/l.jpg", "/l.jpg", false},
        {0, 1, {"/r.jpg"}, "/r.jpg", std::nullopt, std::nullopt, std::nullopt, false},
        // Sectioned groups ask their sources, which no source of ours answers.
        {4, 0, {"/r.mts"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {5, 0, {"/r.mts"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(::testing::Message() << c.group << "/" << c.sourceType);
        ZQSImportItem item;
        // The item has no sources or movies, so groups 0 and 1 answer from the path list, and
        // groups 4 and 5 have nothing to ask.
        item.setGroup(c.group, c.sourceType, c.paths);
        EXPECT_EQ(item.rightPathAtIndex(0), c.right0);
        EXPECT_EQ(item.rightPathAtIndex(1), c.right1);
        EXPECT_EQ(item.leftPathAtIndex(0), c.left0);
        EXPECT_EQ(item.leftPathAtIndex(1), c.left1);
        EXPECT_EQ(item.rightPathAtIndex(-1), std::nullopt);
        // Index 7 is beyond all the path lists here. Groups 0 and 1 with movies replace path 0 all
        // the same, so the index plays no part there.
        item.setRightPath("/new", 7);
        item.setLeftPath("/newl", 0);
        // Comparing the two truth values also proves the opposite case: stills and groups 4 and 5
        // must keep their old path.
        EXPECT_EQ(item.paths()[0] == "/new", c.setChangesRight);
        if (c.paths.size() > 1) {
            EXPECT_EQ(item.paths()[1] == "/newl", c.setChangesRight);
        }
    }
}

// ffmpeg's picture of frame n, reduced as thumbnails are (the mean of each 8 × 8 block).
std::vector<int> ffmpegThumbnail(const std::string& input, int n, int width, int height) {
    // The input goes into the command as it is, so callers quote their paths. The backslash keeps
    // the comma inside eq() from ending the filter, and the single quotes keep the shell away from
    // both.
    const std::string raw = qbtest::run("ffmpeg -nostdin -v error " + input + " -vf select='eq(n\\," + std::to_string(n) +
                                        ")' -frames:v 1 -f rawvideo -pix_fmt rgba -");
    std::vector<int> out;
    // A frame past the end or a picture of another size gives the wrong byte count and so an empty
    // list. For 96 × 64 the count is 24576 bytes, which become 12 × 8 blocks and 288 values.
    if (raw.size() != std::size_t(width) * height * 4) return out;
    for (int ty = 0; ty < height / 8; ++ty)
        for (int tx = 0; tx < width / 8; ++tx)
            for (int ch = 0; ch < 3; ++ch) {
                // 64 values of at most 255 add up to 16320 at most. The bytes are read as unsigned
                // char, since a signed char would turn values above 127 negative.
                int sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += (unsigned char)raw[(std::size_t(ty * 8 + y) * width + std::size_t(tx * 8 + x)) * 4 + ch];
                // Values go out row by row as red, green, blue, with alpha left out;
                // meanDifference reads them in this order.
                out.push_back(sum / 64);
            }
    return out;
}

double meanDifference(const qb::runtime::RgbaImage& t, const std::vector<int>& want) {
    // A size mismatch, the empty list included, counts as a huge difference, so a failed ffmpeg
    // run cannot pass as a match.
    if (want.size() != std::size_t(t.width) * t.height * 3) return 1e9;
    double total = 0;
    // i moves by the four bytes of a thumbnail pixel and j by the three values wanted for it,
    // which skips alpha.
    for (std::size_t i = 0, j = 0; i < t.pixels.size(); i += 4)
        for (int ch = 0; ch < 3; ++ch) total += std::abs(int(t.pixels[i + std::size_t(ch)]) - want[j++]);
    return total / double(want.size());
}

// thumbnailAtFrame(n) shows frame n, counted from 0, whatever reads the clip.
TEST(ImportItem, ThumbnailsShowTheFrameAsked) {
    ASSERT_TRUE(media().made);
    const auto& m = media();
    struct Kind {
        const char* name;
        qb::Value right, left;
        std::string ffmpegInput;
        int width, height;
    };
    // The sizes are those of the full picture, and all are multiples of 8, so the blocks cover it
    // without a remainder.
    const std::vector<Kind> kinds = {
        {"movie", m.movie(m.right), {}, "-i '" + m.right.string() + "'", 96, 64},
        {"stills", m.still(), {}, "-i '" + (m.firstStill.parent_path() / "ZVAA%04d.JPG").string() + "' -start_number 1", 64, 48},
        // The card pair's first source is the left clip.
        {"card", m.card(m.cardRight), m.card(m.cardLeft),
         "-i '" + (m.cardRoot / "CONTENTS" / "VIDEO" / "0002L0.MXF").string() + "'", 1280, 720},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        auto item = ZQSImportItem::fromDescriptions(k.right, k.left);
        ASSERT_TRUE(item);
        // n + 1 is at most 3, the last frame of the four-frame card clip, so a neighbour exists to
        // compare with in each kind.
        for (int n : {0, 2}) {
            const auto thumb = item->thumbnailAtFrame(std::uint32_t(n));
            ASSERT_TRUE(thumb) << n;
            const double same = meanDifference(*thumb, ffmpegThumbnail(k.ffmpegInput, n, k.width, k.height));
            const double next = meanDifference(*thumb, ffmpegThumbnail(k.ffmpegInput, n + 1, k.width, k.height));
            EXPECT_LT(same, 3.0) << n;
            // Neighbouring frames may look alike and both stay under 3.0. Being closer to frame n
            // than to n + 1 is what shows up a reader that is one frame ahead.
            EXPECT_LT(same, next) << n;
        }
        EXPECT_FALSE(item->thumbnailAtFrame(100000));
    }
}

TEST(ImportItem, TimeCode) {
    // 29.97 counts 30 frames to the second: frame 45 is one second and 15 frames, and frame 29 is
    // still in second 0.
    EXPECT_EQ(ZQSImportItem::frameToTC(45, 29.97), "00:00:01:15");
    EXPECT_EQ(ZQSImportItem::frameToTC(30, 29.97), "00:00:01:00");
    EXPECT_EQ(ZQSImportItem::frameToTC(29, 29.97), "00:00:00:29");
    EXPECT_EQ(ZQSImportItem::frameToTC(90000, 25), "01:00:00:00");
    // 2160000 frames at 25 are 86400 seconds, a full day, and the label wraps to zero.
    EXPECT_EQ(ZQSImportItem::frameToTC(2160000, 25), "00:00:00:00");
    // The thousandfold no longer wraps at 32 bits.
    EXPECT_EQ(ZQSImportItem::frameToTC(4294968, 30), "15:46:05:18");
    // 4294967295 at 25 is 171798691 seconds and 20 frames. Taking off 1988 whole days leaves 35491
    // seconds, which is 09:51:31.
    EXPECT_EQ(ZQSImportItem::frameToTC(UINT32_MAX, 25), "09:51:31:20");
    for (double bad : {0.0, 0.0004, -25.0, std::nan(""), double(INFINITY)}) EXPECT_FALSE(ZQSImportItem::frameToTC(100, bad)) << bad;
    // Rates are rounded to thousandths: 0.0005 becomes 0.001, so one frame lasts 1000 seconds, or
    // 16:40, while 0.0004 above rounds to zero and gives no text.
    EXPECT_EQ(ZQSImportItem::frameToTC(1, 0.0005), "00:16:40:00");
    // At whole rates it is the time code label.
    for (std::uint32_t base : {25u, 30u})
        for (std::uint32_t f : {0u, 1u, 24u, 29u, 1799u, 107999u, 2159999u, 2592000u, 123456789u}) {
            // The values sit at the edges: 1799 and 107999 end the first minute and hour at 30,
            // 2159999 ends the day at 25, and 2592000 is a full day at 30.
            TimeCode tc;
            ASSERT_EQ(FramesToTimeCode(f, base, false, &tc), TimeCodeStatus::ok);
            EXPECT_EQ(ZQSImportItem::frameToTC(f, base), TimeCodeText(tc, false)) << base << " " << f;
        }
    // 3003/30000 of a second at 29.97 is just under 3 frames, and the fraction is cut off, not
    // rounded, which gives 2.
    EXPECT_EQ(ZQSImportItem::qtTimeToFrame({3003, 30000, 0}, 29.97), 2u);
    // A zero time scale, a negative time and a time too large for a 32-bit frame number all give
    // frame 0.
    EXPECT_EQ(ZQSImportItem::qtTimeToFrame({3003, 0, 0}, 29.97), 0u);
    EXPECT_EQ(ZQSImportItem::qtTimeToFrame({-3003, 30000, 0}, 29.97), 0u);
    EXPECT_EQ(ZQSImportItem::qtTimeToFrame({INT64_MAX, 1, 0}, 29.97), 0u);
}

}  // namespace
