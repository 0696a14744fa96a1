// Texts of cells and bars: the label a storyboard cell shows, middle shortening at code points,
// and text wider than the scratch image.
#include "engine/timeline/QBMediaPlayerPlayListUIControlLabels.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "platform/fonts/QBMediaPlayerFontFiles.h"
#include "engine/media/QBMediaPlayerTextRenderer.h"

#include <gtest/gtest.h>

using namespace qbtimeline;

namespace {

TEST(TimelineLabels, WhatAStoryboardCellShows)
{
    struct Case {
        std::string caption;
        unsigned restriction, frames;
        float rate;
        std::string label;
    } cases[] = {
        {"", 0, 10, 25, "SOLID COLOR"},
        {"/Volumes/CARD/DCIM/100MEDIA/VID_0042.MP4", 0, 10, 25, "VID_0042"},
        {"C:\\clips\\take.one.mov", 0, 10, 25, "take.one"},
        {"clip.mov", 2, 150, 30, "5 seconds"},
        {"clip.mov", 2, 45, 30, "1.5 seconds"},
        {"clip.mov", 2, 30, 30000.0f / 1001, "1.0 seconds"},  // 1.001 s, not 1.1
        {"clip.mov", 2, 449, 30000.0f / 1001, "15 seconds"},  // 14.98 s
        {"clip.mov", 2, 47, 30, "1.6 seconds"},               // 1.567 s
        {"clip.mov", 4, 2, 30, "0.1 seconds"},
        {"clip.mov", 2, 290, 30000.0f / 1001, "10 seconds"},
        {"clip.mov", 2, 150, 0, "clip"},         // no rate: the name, not a division by zero
        {"clip.mov", 3, 150, 30, "clip"},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoCellLabel(c.caption, c.restriction, c.frames, c.rate), c.label);
}

TEST(TimelineLabels, ShorteningCutsBetweenCharacters)
{
    const std::string name = "Été à Zürich – 夏天的苏黎世";
    const auto cps = CodePoints(name);
    ASSERT_EQ(cps.size(), 21u);
    for (std::size_t k = 0; k <= cps.size(); ++k) {
        const std::string s = ShortenedInMiddle(cps, k, true);
        // No character is cut: no piece starts with a continuation byte.
        for (const auto& cp : CodePoints(s)) EXPECT_NE(static_cast<unsigned char>(cp[0]) & 0xC0, 0x80) << k;
    }
    EXPECT_EQ(ShortenedInMiddle(cps, 2, true), "Ét...黎世");
    EXPECT_EQ(ShortenedInMiddle(cps, 1, false), "É...");
    EXPECT_EQ(ShortenedInMiddle(cps, 0, true), "...");
    // A sequence cut short at the end stays one piece; one broken inside is kept byte by byte.
    EXPECT_EQ(CodePoints(std::string("a\xE6\x97")), (std::vector<std::string>{"a", "\xE6\x97"}));
    EXPECT_EQ(CodePoints(std::string("\xE6z")).size(), 2u);
}

TEST(TimelineLabels, TextWiderThanTheScratchImageIsClipped)
{
    QBMediaPlayerImage scratch;
    ASSERT_EQ(scratch.Alloc(1000, 500, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1), 0u);
    ASSERT_EQ(scratch.FillWithBlack(), 0u);
    QBMediaPlayerTextRenderer renderer;
    QBMediaPlayerStringAttribute style(QBMediaPlayerFontFiles::Resolve("/Library/Fonts/Arial.ttf"),
                                       QBMediaPlayerStringColor(1, 1, 1, 1), 48);
    ASSERT_EQ(renderer.SetStringAttribute(style), 0u);
    const std::string text(200, 'W');
    unsigned w = 0, h = 0, widest = 0, base = 0;
    int ox = 0, oy = 0;
    ASSERT_EQ(renderer.ComputeBoundingBox(text, &w, &h, &widest, &base, &ox, &oy, nullptr, nullptr), 0u);
    ASSERT_GT(w, 1000u);
    EXPECT_EQ(renderer.Render(text, &scratch, ox, oy), 0u);
    EXPECT_EQ(renderer.Render(text, &scratch, 990, 495), 0u);
}

}  // namespace
