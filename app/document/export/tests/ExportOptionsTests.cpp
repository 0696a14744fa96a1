// The movie export's options without the view: presets over real camera rates and sizes, the
// kept choices, the size estimate and the still sizes.
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/export/ExportOptions.h"

#include <QSettings>

#include <cmath>
#include <limits>

using qb::document::ExportChoice;
using qb::document::ExportOptions;
using qb::document::ExportSource;

namespace {

// A source of `frames` frames at scale/rate frames a second.
ExportSource source(unsigned rate, unsigned scale, unsigned width, unsigned height, unsigned streams = 1,
                    unsigned frames = 300)
{
    return {rate, scale, width, height, streams, frames};
}

ExportChoice preset(int p, double quality = 10.0, int mode3D = 3)
{
    ExportChoice c;
    c.preset = p;
    c.quality = quality;
    c.mode3D = mode3D;
    return c;
}

using ExportOptionsTest = DocumentFixture;

}  // namespace

TEST_F(ExportOptionsTest, FirstExportTakesPresetTwoAndConfirmedChoicesComeBack)
{
    QSettings settings;
    const ExportChoice first = ExportOptions::restore(settings);
    EXPECT_EQ(first, (ExportChoice{2, 2, 1, 0, 1, 7.0}));
    const auto shown = ExportOptions::configure(source(1001, 30000, 1920, 1080), first);
    EXPECT_EQ(shown.choice, (ExportChoice{2, 2, 1, 4, 1, 7.0})) << "1280x720 H.264 at 7.0, the source's 29.97";

    const ExportChoice mine{7, 4, 2, 6, 2, 2.0};
    ExportOptions::store(settings, mine);
    EXPECT_EQ(ExportOptions::restore(settings), mine);
    // A kept preset of 0 means none was kept.
    settings.setValue(ExportOptions::kPresetKey, 0);
    EXPECT_EQ(ExportOptions::restore(settings), first);
}

TEST_F(ExportOptionsTest, PresetsFixCodecSizeRateQualityAnd3DMode)
{
    struct Case {
        const char* what;
        ExportSource src;
        ExportChoice chosen;
        ExportChoice expected;
    };
    const Case cases[] = {
        {"59.94 preset 1: 29.97", source(1001, 60000, 1920, 1080), preset(1), {1, 1, 1, 4, 1, 1.5}},
        {"59.94 preset 2 keeps it", source(1001, 60000, 1920, 1080), preset(2), {2, 2, 1, 7, 1, 7.0}},
        {"47.95 preset 2: 23.976", source(1001, 48000, 1920, 1080), preset(2), {2, 2, 1, 1, 1, 7.0}},
        {"120 preset 6: halved to 60", source(1, 120, 1280, 720), preset(6), {6, 4, 1, 7, 1, 5.0}},
        {"120 preset 3: halved twice to 30", source(1, 120, 1280, 720), preset(3), {3, 3, 1, 4, 1, 15.0}},
        {"2.7K preset 5", source(1001, 30000, 2704, 1520), preset(5), {5, 3, 1, 4, 1, 15.0}},
        {"1280x960 preset 5", source(1001, 30000, 1280, 960), preset(5), {5, 2, 1, 4, 1, 7.0}},
        {"stereo preset 5: rows averaged", source(1, 25, 1920, 1080, 2), preset(5), {5, 3, 1, 3, 4, 15.0}},
        {"stereo preset 6: side by side", source(1, 25, 1920, 1080, 2), preset(6), {6, 3, 1, 3, 2, 8.0}},
        // A preset that names no 3D output writes one eye, whatever an earlier export chose.
        {"stereo preset 1 after side by side: one eye", source(1, 25, 1920, 1080, 2), preset(1, 10.0, 2), {1, 1, 1, 3, 1, 1.5}},
        {"stereo preset 2 after anaglyph: one eye", source(1, 25, 1920, 1080, 2), preset(2), {2, 2, 1, 3, 1, 7.0}},
        {"stereo preset 3 after rows: one eye", source(1, 25, 1920, 1080, 2), preset(3, 10.0, 4), {3, 3, 1, 3, 1, 15.0}},
        {"stereo preset 7: chosen", source(1, 25, 1920, 1080, 2), {7, 1, 1, 8, 3, 12.0}, {7, 1, 1, 8, 3, 12.0}},
        {"stereo preset 4: pair, quality at most 3", source(1, 25, 1920, 1080, 2), preset(4), {4, 4, 2, 0, 5, 3.0}},
        {"mono preset 4: one eye", source(1, 25, 1920, 1080), preset(4, 2.0), {4, 4, 2, 0, 1, 2.0}},
        {"mono preset 7: chosen, 3D mode 1", source(1, 25, 1920, 1080), {7, 1, 1, 8, 3, 12.0}, {7, 1, 1, 8, 1, 12.0}},
        // A zero frame duration is an unknown rate: no endless halving, the source's rate tag.
        {"unknown rate preset 1", source(0, 30, 1920, 1080), preset(1), {1, 1, 1, 0, 1, 1.5}},
        {"unknown rate preset 6", source(0, 30, 1280, 720), preset(6), {6, 4, 1, 0, 1, 5.0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ExportOptions::configure(c.src, c.chosen).choice, c.expected) << c.what;
}

TEST_F(ExportOptionsTest, ViewShowsWhatEachPresetLeavesToTheUser)
{
    // Preset 7, H.264, a 4096-wide source: its own size is not offered and becomes 1920x1080.
    auto wide = ExportOptions::configure(source(1001, 30000, 4096, 2160), {7, 4, 1, 0, 1, 20.0});
    EXPECT_FALSE(wide.sourceSizeEnabled);
    EXPECT_EQ(wide.choice.size, 3);
    EXPECT_TRUE(wide.showSize && wide.showRate && wide.showCodec && wide.showSlider && wide.showMbps);
    EXPECT_EQ(wide.sliderMaximum, 50);
    EXPECT_EQ(wide.height, 173);
    EXPECT_EQ(wide.sourceSizeTitle, "Source (4096x2160)");
    EXPECT_EQ(wide.sourceRateTitle, "Source (29.97p)");
    // The intermediate codec takes it, in three quality steps.
    auto codec = ExportOptions::configure(source(1001, 30000, 4096, 2160), {7, 4, 2, 0, 1, 20.0});
    EXPECT_TRUE(codec.sourceSizeEnabled);
    EXPECT_EQ(codec.choice.size, 4);
    EXPECT_EQ(codec.choice.quality, 3.0);
    EXPECT_TRUE(codec.showStepLabels && codec.tickValuesOnly);
    EXPECT_FALSE(codec.showQualityText || codec.showMbps);

    // A stereo source's 3D output is shown with every preset, and chosen under Custom only.
    for (int p = 1; p <= 7; ++p) {
        const auto mono = ExportOptions::configure(source(1, 25, 1920, 1080), preset(p));
        const auto stereo = ExportOptions::configure(source(1, 25, 1920, 1080, 2), preset(p));
        EXPECT_FALSE(mono.show3D || mono.choose3D) << p;
        EXPECT_TRUE(stereo.show3D) << p;
        EXPECT_EQ(stereo.choose3D, p == 7) << p;
        const bool fixed = p != 4 && p != 7;
        EXPECT_EQ(mono.showSlider, !fixed) << p;
        EXPECT_EQ(mono.hideFurtherStepLabels, fixed) << p;
    }
    EXPECT_EQ(ExportOptions::configure(source(1, 25, 1920, 1080, 2), preset(1)).height, 182);
    EXPECT_EQ(ExportOptions::configure(source(1, 25, 1920, 1080), preset(4)).height, 103);
}

TEST_F(ExportOptionsTest, EstimateAndDuration)
{
    // 30 seconds of H.264 at 10 Mbit/s: the rate the encoder keeps to, and 16-bit stereo sound
    // at 48 kHz.
    const auto thirty = source(1, 30, 1920, 1080, 1, 900);
    EXPECT_EQ(ExportOptions::estimatedBytes(thirty, {7, 3, 1, 0, 1, 10.0}), 30 * (1250000 + 192000));
    const auto shown = ExportOptions::configure(thirty, {7, 3, 1, 0, 1, 10.0});
    EXPECT_EQ(shown.fileSizeText, "~43.3MB");
    EXPECT_EQ(shown.durationText, "00:00:30");
    // The part of a second counts: 45 frames are a second and a half.
    EXPECT_EQ(ExportOptions::estimatedBytes(source(1, 30, 1920, 1080, 1, 45), {7, 3, 1, 0, 1, 10.0}),
              45 * (1250000 + 192000) / 30);

    // The intermediate codec: the frames written at the chosen rate, each at the output size.
    const auto mono = source(1, 30, 1920, 1080, 1, 900);
    const auto stereo = source(1, 30, 1920, 1080, 2, 900);
    const ExportChoice fifteen{7, 3, 2, 8, 1, 3.0};  // 15 frames a second: 450 frames
    const ExportChoice thirtyFrames{7, 3, 2, 0, 1, 3.0};
    const auto picture = [](const ExportSource& s, const ExportChoice& c) {
        return double(ExportOptions::estimatedBytes(s, c) - 30 * 192000);
    };
    const double at15 = picture(mono, fifteen);
    EXPECT_NEAR(picture(mono, thirtyFrames), 2 * at15, 2);
    // Two eyes are written only as a stereo pair; one eye, side by side or mixed make one picture.
    for (int mode : {1, 2, 3, 4}) {
        ExportChoice c = fifteen;
        c.mode3D = mode;
        EXPECT_NEAR(picture(stereo, c), at15, 1) << mode;
    }
    ExportChoice pair = fifteen;
    pair.mode3D = 5;
    EXPECT_NEAR(picture(stereo, pair), 2 * at15, 2);
    // Quality as the writer is given it: a slider value the codec has no step for is step 4.
    EXPECT_EQ(ExportOptions::estimatedBytes(mono, {7, 3, 2, 0, 1, 0.0}),
              ExportOptions::estimatedBytes(mono, {7, 3, 2, 0, 1, 4.0}));
    EXPECT_LT(ExportOptions::estimatedBytes(mono, {7, 3, 2, 0, 1, 1.0}),
              ExportOptions::estimatedBytes(mono, {7, 3, 2, 0, 1, 3.0}));

    // A zero rate: its frames at 30 a second, and nothing divided by it.
    const auto unknown = source(0, 0, 1920, 1080, 1, 9000);
    EXPECT_EQ(ExportOptions::configure(unknown, {7, 3, 2, 8, 1, 3.0}).durationText, "00:05:00");
    EXPECT_GT(ExportOptions::estimatedBytes(unknown, {7, 3, 2, 8, 1, 3.0}), 300 * 192000);
    EXPECT_EQ(ExportOptions::durationText(3 * 3600 + 2 * 60 + 1), "03:02:01");
    EXPECT_EQ(ExportOptions::sizeText(2500000000LL), "~2.5GB");
}

TEST_F(ExportOptionsTest, SummaryOfWhatIsExported)
{
    const struct {
        ExportSource source;
        std::optional<unsigned> cuts;
        const char* text;
    } cases[] = {
        {source(1001, 30000, 1920, 1080, 2, 1800), 4u,
         "Storyboard: 00:01:00 \u00b7 4 cuts \u00b7 1920 x 1080 \u00b7 29.97 fps \u00b7 3D output: 2D (left eye)"},
        {source(1, 25, 1280, 720, 1, 50), 1u, "Storyboard: 00:00:02 \u00b7 1 cut \u00b7 1280 x 720 \u00b7 25 fps"},
        {source(1, 25, 1280, 720, 1, 0), 0u, "Storyboard: 00:00:00 \u00b7 0 cuts \u00b7 1280 x 720 \u00b7 25 fps"},
        {source(1, 60, 2704, 1520, 1, 600), std::nullopt, "Selected clip: 00:00:10 \u00b7 2704 x 1520 \u00b7 60 fps"},
        // An unknown rate is left out rather than shown as "inf".
        {source(0, 0, 640, 360, 1, 300), std::nullopt, "Selected clip: 00:00:10 \u00b7 640 x 360"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExportOptions::summaryText(c.source, c.cuts), QString::fromUtf8(c.text));
}

// The 3D output the next export writes is said for a 3D source, whether the user chose it at the
// last export (Custom) or the preset fixes it; side by side also says what it does to flat clips.
TEST_F(ExportOptionsTest, TheSummarySaysThe3DOutputAndWhatItDoesToFlatClips)
{
    const auto stereo = source(1001, 30000, 1920, 1080, 2, 300);
    const QString head = QString::fromUtf8("Storyboard: 00:00:10 \u00b7 1 cut \u00b7 1920 x 1080 \u00b7 29.97 fps");
    const struct {
        ExportSource from;
        ExportChoice next;
        const char* told;  // after the head; empty: nothing said
    } cases[] = {
        {stereo, preset(7, 10.0, 2), " \u00b7 3D output: Side by side (2D clips show twice, side by side)"},
        {stereo, preset(2, 7.0, 2), " \u00b7 3D output: 2D (left eye)"},
        {stereo, preset(6, 7.0, 1), " \u00b7 3D output: Side by side (2D clips show twice, side by side)"},
        {stereo, preset(7, 10.0, 3), " \u00b7 3D output: Anaglyph"},
        {stereo, preset(5, 7.0, 2), " \u00b7 3D output: Rows averaged"},
        {stereo, preset(4, 2.0, 2), " \u00b7 3D output: Stereo pair"},
        {source(1001, 30000, 1920, 1080, 1, 300), preset(7, 10.0, 2), ""},  // a flat source writes one eye
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportOptions::summaryText(c.from, 1u, c.next), head + QString::fromUtf8(c.told)) << c.next.preset;
}

TEST_F(ExportOptionsTest, RateTagsAndHalving)
{
    const std::pair<double, int> tags[] = {
        {0.2, 13}, {0.5, 12}, {1.5, 11}, {3, 17},  {8, 16},  {11, 10},  {11.99, 0}, {12.2, 9}, {14, 0}, {15, 8},
        {23.976, 1}, {24, 2}, {25, 3},   {29.97, 4}, {47.95, 14}, {50, 6}, {59.94, 7}, {100, 7}, {119.88, 15},
    };
    for (const auto& [rate, tag] : tags) EXPECT_EQ(ExportOptions::frameRateTagFrom(rate), tag) << rate;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ExportOptions::frameRateTagFrom(inf), 0);
    EXPECT_EQ(ExportOptions::frameRateTagFrom(std::nan("")), 0);
    EXPECT_EQ(ExportOptions::limitExportFrameRate(inf, 30), inf);
    EXPECT_EQ(ExportOptions::limitExportFrameRate(240, 60), 60);
    EXPECT_EQ(ExportOptions::limitExportFrameRate(59.94, 30), 29.97);

    const auto src = source(1001, 30000, 1920, 1080);
    EXPECT_EQ(ExportOptions::rateAndScale(1, src), std::make_pair(1001u, 24000u));
    EXPECT_EQ(ExportOptions::rateAndScale(8, src), std::make_pair(40u, 600u));
    EXPECT_EQ(ExportOptions::rateAndScale(14, src), std::make_pair(1001u, 30000u)) << "no pair: the source's";
}

TEST_F(ExportOptionsTest, AChangedFrameRateIsTold)
{
    struct Case {
        ExportSource from;
        int preset;
        const char* told;  // empty: the rate stays
    };
    const Case cases[] = {
        // A 30 fps storyboard: the presets write 29.97.
        {source(1, 30, 1920, 1080), 2, "Plays at 30 fps; exported at 29.97 fps."},
        {source(100, 3000, 1920, 1080), 3, "Plays at 30 fps; exported at 29.97 fps."},
        // 59.94 halved for the web preset.
        {source(1001, 60000, 1920, 1080), 1, "Plays at 59.94 fps; exported at 29.97 fps."},
        {source(1, 48, 1920, 1080), 2, "Plays at 48 fps; exported at 23.976 fps."},
        // Rates the presets keep, and the intermediate codec's own rate.
        {source(1001, 30000, 1920, 1080), 2, ""},
        {source(1, 25, 1920, 1080), 3, ""},
        {source(1, 30, 1920, 1080), 4, ""},
        {source(0, 30, 1920, 1080), 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.playScale) + "/" + std::to_string(c.from.playRate) + " preset " +
                     std::to_string(c.preset));
        EXPECT_EQ(ExportOptions::configure(c.from, preset(c.preset)).rateChangeText.toStdString(), c.told);
    }
}

TEST_F(ExportOptionsTest, WriterSettingsOfTheChoices)
{
    EXPECT_EQ(ExportOptions::renderRequirements(1, 1), 8);
    EXPECT_EQ(ExportOptions::renderRequirements(2, 2), 0x10000);
    EXPECT_EQ(ExportOptions::renderRequirements(5, 1), 0);
    EXPECT_EQ(ExportOptions::renderRequirements(5, 2), 2);
    EXPECT_EQ(ExportOptions::renderRequirements(9, 2), 1);
    EXPECT_EQ(ExportOptions::intermediateQuality(3.0), 3);
    EXPECT_EQ(ExportOptions::intermediateQuality(5.0), 5);
    EXPECT_EQ(ExportOptions::intermediateQuality(0.0), 4);
    EXPECT_EQ(ExportOptions::h264Bitrate(7.5), 937500u);
}

TEST_F(ExportOptionsTest, StillSizes)
{
    struct Case {
        int tag;
        unsigned w, h, outW, outH;
        double factor;
    };
    const Case cases[] = {
        {1, 1920, 1080, 848, 480, 0.9},  {2, 2704, 1520, 1280, 720, 0.9}, {3, 4096, 2160, 1920, 1080, 0.9},
        {2, 1280, 960, 960, 720, 0.9},   {4, 2704, 1520, 2704, 1520, 0.99}, {0, 640, 360, 640, 360, 0.99},
    };
    for (const Case& c : cases) {
        const auto s = ExportOptions::stillSize(c.tag, c.w, c.h);
        ASSERT_TRUE(s) << c.w << "x" << c.h;
        EXPECT_EQ(s->width, c.outW) << c.tag << " " << c.w;
        EXPECT_EQ(s->height, c.outH);
        EXPECT_EQ(s->factor, c.factor);
    }
    EXPECT_FALSE(ExportOptions::stillSize(1, 1920, 0)) << "no height: nothing to scale by";
    EXPECT_FALSE(ExportOptions::stillSize(4, 0, 1080));
    EXPECT_FALSE(ExportOptions::stillSize(1, 8, 1080)) << "narrower than one block";
}
