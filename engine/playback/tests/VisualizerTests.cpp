// The OpenGL visualizer draws engine images into EGL surfaces: read back, a picture shows as it
// is; the codec display settings translate both ways; images that cannot be drawn are reported.

#include "engine/playback/tests/GLReadback.h"
#include "engine/render/testing/PipelineTestSupport.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/playback/QBMediaPlayerVisualizerOpenGL.h"
#include "platform/gl/EGLBackend.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pipelinetest;
using gltest::RGBA;
using Vis = QBMediaPlayerVisualizerOpenGL;

namespace {

// Fixture for the tests that draw. The skip happens in SetUp, so on a machine without EGL their
// bodies do not run and they count as skipped, not failed. The settings test below uses plain TEST
// because it calls two static translations and needs no surface.
class Visualizers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qb::platform::EGLBackend::instance().available()) GTEST_SKIP() << "no EGL OpenGL";
    }
};

// A flat w × h BGRA picture of one colour (given as R, G, B).
void flat(QBMediaPlayerImage* image, unsigned w, unsigned h, RGBA rgb)
{
    // Widening w before the multiplication keeps the byte count from wrapping in unsigned
    // arithmetic.
    Bytes bytes(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Bytes go in blue, green, red order, so the R, G, B argument is read backwards. Alpha is
        // fixed at 255, whatever the fourth component of rgb says.
        bytes[i] = rgb[2];
        bytes[i + 1] = rgb[1];
        bytes[i + 2] = rgb[0];
        bytes[i + 3] = 255;
    }
    makeBGRA(image, w, h, bytes);
}

}  // namespace

TEST(VisualizerSettings, DisplayTypesTranslateBothWays)
{
    struct Case {
        std::uint32_t displayType;
        int setting;
        std::uint32_t back;
    };
    // The way back is not an exact inverse, because several display types share one setting:
    // 0x20000 and 8 both become 0x10000, which returns as 8. When 8 and 16 are both set, 8
    // decides.
    for (const Case& c : {Case{0x100040, 0x80000 | 0x40000000, 0x100040}, Case{0x20000, 0x10000, 8},
                          Case{16, 0x20000, 16}, Case{0x10000, 0x20000000, 0x10000}, Case{8, 0x10000, 8},
                          Case{8 | 16, 0x10000, 8}}) {
        EXPECT_EQ(Vis::TranslateToOpenGLPlayerExplicitCodecSettings(c.displayType), c.setting) << c.displayType;
        EXPECT_EQ(Vis::TranslateFromOpenGLPlayerExplicitCodecSettings(c.setting), c.back) << c.displayType;
    }
}

TEST_F(Visualizers, CreationAcceptsEachTypeOnlyInItsOwnForms)
{
    using gltest::makeVisualizer;
    EXPECT_EQ(makeVisualizer(Vis::TypeStandard2DExplicitCodecSetting, 32, 32), nullptr) << "type 2 needs a display type";
    EXPECT_EQ(makeVisualizer(Vis::TypeStandard2D, 32, 32, 0x30), nullptr) << "type 1 takes only a display type";
    EXPECT_EQ(makeVisualizer(Vis::TypePassiveInterlacedHorizontal3D, 32, 32, 0x20000), nullptr);
    EXPECT_EQ(makeVisualizer(Vis::Type(5), 32, 32), nullptr);
    for (int bad : {0, 0x30, 4, 0x40000})
        EXPECT_EQ(makeVisualizer(Vis::TypeStandard2DExplicitCodecSetting, 32, 32, bad), nullptr) << bad;

    struct Case {
        Vis::Type type;
        int displayType;
        std::uint32_t requirements;
        unsigned letterbox;
    };
    // Free view has no codec setting: the plain player given it asks for its image.
    for (const Case& c : {Case{Vis::TypeStandard2D, -1, 1, 4}, Case{Vis::TypeStandard2D, 0x20000, 0x20000, 4},
                          Case{Vis::TypePassiveInterlacedHorizontal3D, -1, 2, 4},
                          Case{Vis::TypePassiveInterlacedVertical3D, -1, 2, 4},
                          Case{Vis::TypeStandard2DExplicitCodecSetting, 0x100040, 0x100040, 0}}) {
        // The unique_ptr takes ownership, so each visualizer is destroyed before the next case
        // makes its own.
        std::unique_ptr<Vis> v(makeVisualizer(c.type, 40, 30, c.displayType));
        ASSERT_NE(v, nullptr) << c.type;
        EXPECT_EQ(v->GetDecodeRequirements(), c.requirements) << c.type;
        EXPECT_EQ(v->SetLetterboxSuggestion(false), c.letterbox) << c.type;
        unsigned w = 0, h = 0;
        ASSERT_EQ(v->GetWindowSize(&w, &h), 0u);
        // Width and height are packed into one number, here 40030, so a single check covers both.
        // It stays unambiguous while the height is below 1000.
        EXPECT_EQ(w * 1000 + h, 40u * 1000 + 30);
        EXPECT_EQ(v->GetWindowSize(nullptr, &h), 2u);
        // 0x80000000 is one more than a signed 32-bit int can hold, and must be refused with the
        // same status as a null pointer.
        EXPECT_EQ(v->GetImageVisualizationDimensions(0x80000000u, 10, &w, &h), 2u);
        // An 80 × 30 picture in a 40 × 30 window is limited by its width: the scale is 40 / 80 =
        // 0.5, which gives 40 × 15.
        ASSERT_EQ(v->GetImageVisualizationDimensions(80, 30, &w, &h), 0u);
        if (c.type != Vis::TypeStandard2DExplicitCodecSetting) {
            EXPECT_EQ(w * 1000 + h, 40u * 1000 + 15) << "letterboxed into the window";
        }
        EXPECT_FALSE(v->ExplicitFlushRequired());
        // Explicit flushing is off on a new visualizer and must be reported as required once the
        // caller has asked for it.
        EXPECT_EQ(v->CallerWantsExplicitFlushWorkflow(true), 0u);
        EXPECT_TRUE(v->ExplicitFlushRequired());
    }
}

TEST_F(Visualizers, DrawsTheLeftImageUprightAndStereoPlayersBothEyes)
{
    QBMediaPlayerImage red, blue;
    flat(&red, 16, 16, {255, 0, 0, 255});
    flat(&blue, 16, 16, {0, 0, 255, 255});
    // The top row of the red picture is white: an upright picture shows it at the top.
    void* p = nullptr;
    red.GetPixelsPtr(&p, nullptr);
    // 16 pixels of 4 bytes are the first 64 bytes of the buffer, which is the picture's top row.
    std::fill_n(static_cast<std::uint8_t*>(p), 16 * 4, 255);

    std::unique_ptr<Vis> flat2D(gltest::makeVisualizer(Vis::TypeStandard2D, 16, 16));
    ASSERT_NE(flat2D, nullptr);
    ASSERT_EQ(flat2D->Draw(&red, &blue), 0u);
    // The pixels come back bottom row first: index row * 16 + column puts the picture's top at row
    // 15 and its bottom at row 0.
    auto pixels = gltest::readBack(flat2D.get());
    ASSERT_EQ(pixels.size(), 256u);
    EXPECT_EQ(pixels[8 * 16 + 8], (RGBA{255, 0, 0, 255})) << "the right image is ignored in 2D";
    EXPECT_EQ(pixels[15 * 16 + 8], (RGBA{255, 255, 255, 255})) << "top row at the top";
    EXPECT_EQ(pixels[0 * 16 + 8], (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(flat2D->Draw(nullptr, &blue), 2u);

    std::unique_ptr<Vis> rows(gltest::makeVisualizer(Vis::TypePassiveInterlacedHorizontal3D, 16, 16));
    ASSERT_NE(rows, nullptr);
    // Filling red again removes the white row, so a sampled pixel can only show one eye's colour
    // or a wrong mixture.
    flat(&red, 16, 16, {255, 0, 0, 255});
    ASSERT_EQ(rows->Draw(&red, &blue), 0u);
    pixels = gltest::readBack(rows.get());
    ASSERT_EQ(pixels.size(), 256u);
    EXPECT_NE(pixels[0 * 16 + 8], pixels[1 * 16 + 8]) << "eyes on alternate rows";
    // Which eye gets the even rows is left open. What is checked is that each row carries one
    // eye's pure colour, with no blending.
    for (unsigned row : {0u, 1u}) {
        const RGBA c = pixels[row * 16 + 8];
        EXPECT_TRUE(c == (RGBA{255, 0, 0, 255}) || c == (RGBA{0, 0, 255, 255})) << row;
    }
    // Without a right image the left one goes to both eyes.
    ASSERT_EQ(rows->Draw(&blue, nullptr), 0u);
    pixels = gltest::readBack(rows.get());
    EXPECT_EQ(pixels[0 * 16 + 8], (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(pixels[1 * 16 + 8], (RGBA{0, 0, 255, 255}));
}

TEST_F(Visualizers, AnImageThatCannotBeWrappedIsReportedNotDrawn)
{
    std::unique_ptr<Vis> v(gltest::makeVisualizer(Vis::TypeStandard2D, 8, 8));
    ASSERT_NE(v, nullptr);
    // An image whose buffer is shorter than the picture it describes.
    struct Short : QBMediaPlayerImage {
        // Only the reported size is halved: an 8 × 8 picture needs 256 bytes, and this image
        // claims 128.
        unsigned GetPixelsPtr(void** pixels, unsigned long long* size) override
        {
            const unsigned s = QBMediaPlayerImage::GetPixelsPtr(pixels, size);
            if (size) *size /= 2;
            return s;
        }
    };
    QBMediaPlayerImage green, empty;
    Short shortImage;
    flat(&green, 8, 8, {0, 255, 0, 255});
    flat(&shortImage, 8, 8, {255, 0, 0, 255});
    // Green is drawn first so that a failed draw has an earlier picture it could spoil.
    ASSERT_EQ(v->Draw(&green, nullptr), 0u);
    // One image was never given a picture and the other is too short. Both must give status 5 and
    // leave the surface green.
    for (QBMediaPlayerImage* bad : {static_cast<QBMediaPlayerImage*>(&empty), static_cast<QBMediaPlayerImage*>(&shortImage)}) {
        EXPECT_EQ(v->Draw(bad, nullptr), 5u);
        EXPECT_EQ(gltest::readBack(v.get())[4 * 8 + 4], (RGBA{0, 255, 0, 255})) << "the last picture stays";
    }
}
