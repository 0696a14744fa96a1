// The icon answerer: our icons as the timeline asks for them, and damaged, grey, 16-bit,
// padded-row and oddly named copies.
#include "app/timeline/QBMediaPlayerExtractAssetEditingPlayListNotificationHelper.h"
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"
#include "app/timeline/QBTimelineScreenDensity.h"
#include "engine/media/QBMediaPlayerUILayerEnabledImageAccess.h"
#include "libs/common/testing/TempDir.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using F = QBMediaPlayerUILayerEnabledImageAccessFulfillment;
using Timeline = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

// The error starts at -1, so a call that never writes it cannot pass for one that reported 0.
struct Props {
    unsigned w = 0, h = 0, ac = 0, size = 0;
    int cs = 0, bd = 0, error = -1;
};

// The call returns 0 even for a file it cannot describe, such as a missing one; the outcome is in
// the error field, which each caller checks for itself.
Props PropsOf(const std::string& path)
{
    Props p;
    EXPECT_EQ(F::getPropertiesForImage(path, &p.w, &p.h, &p.cs, &p.bd, &p.ac, &p.size, &p.error), 0);
    return p;
}

// Relative to the working directory, so the tests must run from a folder that has the resources
// folder beside it.
const std::string kIcons = "../resources/";

TEST(TimelineFulfillment, AnswersEveryIconOfTheTimelineAtBothDensities)
{
    struct Icon {
        const char* stem;
        Timeline::IconSizePair size;
    } icons[] = {
        {Timeline::trackVideoHeaderIconFilename, Timeline::trackVideoHeaderIconSize},
        {Timeline::trackTitleHeaderIconFilename, Timeline::trackTitleHeaderIconSize},
        {Timeline::trackAudioHeaderIconFilename, Timeline::trackAudioHeaderIconSize},
        {Timeline::entryVisualVideoAudioIconOnFilename, Timeline::entryVisualVideoAudioIconOnIconSize},
        {Timeline::entryVisualVideoAudioIconOffFilename, Timeline::entryVisualVideoAudioIconOffIconSize},
        {Timeline::entryVisualVideoAudioIconDisabledFilename, Timeline::entryVisualVideoAudioIconDisabledIconSize},
        {Timeline::entryAudibleStandaloneAudioIconFilename, Timeline::entryAudibleStandaloneAudioIconSize},
        {Timeline::entryVisualTitleIconFilename, Timeline::entryVisualTitleIconSize},
        {Timeline::templateRestrictionReplacementRequiredIconFileName,
         Timeline::templateRestrictionReplacementRequiredIconSize},
        {Timeline::templateRestrictionReplacementInvalidIconFileName,
         Timeline::templateRestrictionReplacementInvalidIconSize},
    };
    for (const Icon& icon : icons)
        for (const auto& size : icon.size) {
            // The name carries the size asked for, as in AudioOnIcon_16x16.png, so a file whose
            // real dimensions differ from its name fails the width and height checks below.
            const std::string path =
                kIcons + icon.stem + "_" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png";
            const Props p = PropsOf(path);
            ASSERT_EQ(p.error, 0) << path;
            EXPECT_EQ(p.w, size.width);
            EXPECT_EQ(p.h, size.height);
            EXPECT_EQ(p.cs, 3);
            EXPECT_EQ(p.bd, 8);
            EXPECT_EQ(p.ac, 1u);
            // Four bytes a pixel with no row padding: a 16x16 icon gives 1024. The buffer is sized
            // from this figure, hence the assert.
            ASSERT_EQ(p.size, size.width * size.height * 4);
            // The pixels are the file's, in RGBA order.
            std::vector<unsigned char> buffer(p.size);
            int error = -1;
            // The description just received is handed back whole, since the loader refuses one
            // that does not match the file.
            ASSERT_EQ(F::loadPixelDataForImage(path, buffer.data(), p.w, p.h, p.cs, p.bd, p.ac, p.size, &error), 0);
            ASSERT_EQ(error, 0);
            // Compared row by row because the answer is packed at width times 4 bytes, while a
            // QImage row is reached through its own scan line.
            const QImage reference = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGBA8888);
            for (unsigned y = 0; y < p.h; ++y)
                ASSERT_EQ(0, std::memcmp(buffer.data() + y * p.w * 4, reference.constScanLine(int(y)), p.w * 4))
                    << path << " row " << y;
        }
}

TEST(TimelineFulfillment, DamagedAndUnusualFiles)
{
    qb::test::TempDir dir("qbtimelineicons");
    const std::string icon = kIcons + "AudioOnIcon_16x16.png";
    // Truncated: the header survives, the pixels do not.
    const auto full = std::filesystem::file_size(icon);
    const std::string truncated = (dir.path / "truncated.png").string();
    std::filesystem::copy_file(icon, truncated);
    std::filesystem::resize_file(truncated, full / 2);
    // The damage shows when the properties are asked for, before any buffer is allocated, and with
    // the same code as a missing file.
    EXPECT_EQ(PropsOf(truncated).error, 1);
    EXPECT_EQ(PropsOf((dir.path / "missing.png").string()).error, 1);

    QImage grey(8, 4, QImage::Format_Grayscale8);
    grey.fill(100);
    const std::string greyPath = (dir.path / "grey.png").string();
    ASSERT_TRUE(grey.save(QString::fromStdString(greyPath)));
    // A readable file in an unsupported form gets a code of its own, apart from the 1 of an
    // unreadable one.
    EXPECT_EQ(PropsOf(greyPath).error, 2);

    // 16 bits a sample: described as such, and its samples delivered whole.
    QImage deep(64, 32, QImage::Format_RGBA64);
    // Each channel has a different value with differing high and low bytes, so swapped channels,
    // swapped bytes or a cut to 8 bits would show.
    deep.fill(QColor::fromRgba64(0x1234, 0x5678, 0x9abc, 0xffff));
    const std::string deepPath = (dir.path / "deep.png").string();
    ASSERT_TRUE(deep.save(QString::fromStdString(deepPath)));
    const Props d = PropsOf(deepPath);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.cs, 3);
    EXPECT_EQ(d.bd, 16);
    EXPECT_EQ(d.ac, 1u);
    // 64 x 32 pixels of 4 samples at 2 bytes each.
    EXPECT_EQ(d.size, 16384u);
    // The size counts bytes and the vector 16-bit samples, hence the half.
    std::vector<std::uint16_t> samples(d.size / 2);
    int error = -1;
    F::loadPixelDataForImage(deepPath, samples.data(), d.w, d.h, d.cs, d.bd, d.ac, d.size, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(samples[0], 0x1234);
    EXPECT_EQ(samples[2], 0x9abc);

    // RGB without alpha, 5 pixels wide: Qt pads its rows to 16 bytes, the answer has none.
    QImage rgb(5, 3, QImage::Format_RGB888);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) rgb.setPixelColor(x, y, QColor(x * 40, y * 80, 7));
    const std::string rgbPath = (dir.path / "rgb.png").string();
    ASSERT_TRUE(rgb.save(QString::fromStdString(rgbPath)));
    const Props r = PropsOf(rgbPath);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.cs, 2);
    EXPECT_EQ(r.ac, 0u);
    // 5 pixels of 3 bytes make a 15-byte row, and three rows make 45; with Qt's padding it would
    // be 48.
    ASSERT_EQ(r.size, 45u);
    // Eight guard bytes follow the answer. Copying padded rows would spill into them, which the
    // check of byte 45 catches.
    std::vector<unsigned char> px(r.size + 8, 0xEE);
    F::loadPixelDataForImage(rgbPath, px.data(), r.w, r.h, r.cs, r.bd, r.ac, r.size, &error);
    ASSERT_EQ(error, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Pixel (2, 1) starts at (1 * 5 + 2) * 3 = 21: red 80 there and green 80 at 22.
            // Padding left in the answer would shift each row after the first.
            EXPECT_EQ(px[(y * 5 + x) * 3], x * 40);
            EXPECT_EQ(px[(y * 5 + x) * 3 + 1], y * 80);
        }
    EXPECT_EQ(px[45], 0xEE) << "nothing written past the answer";

    // A description other than the file's, or a buffer too small for it: error 3, buffer untouched.
    const Props i = PropsOf(icon);
    std::vector<unsigned char> buffer(i.size, 0xAB);
    // Only the width is wrong here; the size is still the true one, so it is the description that
    // gets refused.
    F::loadPixelDataForImage(icon, buffer.data(), i.w + 1, i.h, i.cs, i.bd, i.ac, i.size, &error);
    EXPECT_EQ(error, 3);
    F::loadPixelDataForImage(icon, buffer.data(), i.w, i.h, i.cs, i.bd, i.ac, i.size - 1, &error);
    EXPECT_EQ(error, 3);
    // Checked after both refusals: a loader that wrote first and compared later would have
    // disturbed the fill.
    EXPECT_EQ(buffer, std::vector<unsigned char>(i.size, 0xAB));
    // The description is right this time, so the null buffer is what fails, with 1 instead of 3.
    F::loadPixelDataForImage(icon, nullptr, i.w, i.h, i.cs, i.bd, i.ac, i.size, &error);
    EXPECT_EQ(error, 1);

    // A folder named in several scripts.
    const auto utf8 = dir.path / "Ícones – 图标";
    std::filesystem::create_directory(utf8);
    std::filesystem::copy_file(icon, utf8 / "AudioOnIcon_16x16.png");
    // A path converted through a single-byte encoding on its way to the file would lose some of
    // these characters and end in error 1.
    EXPECT_EQ(PropsOf((utf8 / "AudioOnIcon_16x16.png").string()).error, 0);
}

TEST(TimelineFulfillment, InstallsItselfForItsLife)
{
    unsigned w = 0, h = 0, ac = 0, size = 0;
    int cs = 0, bd = 0, error = -1;
    const std::string icon = kIcons + "AudioOffIcon_32x32.png";
    {
        // The inner scope sets the answerer's lifetime: its destructor has to give the image
        // access back before the last call of the test.
        F fulfillment;
        ASSERT_EQ(fulfillment.status(), 0);
        {
            // The second one fails to acquire the access, and its destructor runs at the end of
            // this block. It must release only what it acquired itself, or the call below would
            // find no answerer.
            F second;
            EXPECT_EQ(second.status(), 8) << "the image access is already acquired";
        }
        // Asked through the engine's static entry point, not the class under test, so the answer
        // proves that the first one is installed there.
        ASSERT_EQ(QBMediaPlayerUILayerEnabledImageAccess::GetImageProperties(icon, &w, &h, &cs, &bd, &ac, &size,
                                                                             &error),
                  0u)
            << "a second answerer going leaves the first in place";
        EXPECT_EQ(error, 0);
        EXPECT_EQ(w, 32u);
    }
    // With the answerer destroyed, the same request now returns 4 instead of 0. The refusal is in
    // the return value; the out variables are not looked at again.
    EXPECT_EQ(QBMediaPlayerUILayerEnabledImageAccess::GetImageProperties(icon, &w, &h, &cs, &bd, &ac, &size, &error),
              4u);
}

TEST(TimelineFulfillment, ExtractionRequestAndDensity)
{
    // Any object will do, since only its address is compared.
    int entry = 0;
    const auto request = QBMediaPlayerExtractAssetEditingPlayListNotificationHelper::CreateWithPrimaryEntryAddress(&entry, 12);
    EXPECT_EQ(request->primaryEntryAddress(), &entry);
    EXPECT_EQ(request->playListType(), 12);
    EXPECT_EQ(QBMediaPlayerExtractAssetEditingPlayListNotificationHelper().playListType(), 0);
    EXPECT_EQ(QBTimelineScreenDensityForPixelRatio(1.0), Timeline::Standard);
    EXPECT_EQ(QBTimelineScreenDensityForPixelRatio(2.0), Timeline::HiRes);
}

}  // namespace

#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "platform/gl/EGLBackend.h"

namespace {

// Creating the timeline takes a host to report scrolling and document size to; this test has no
// use for either report.
struct NoHost : QBMediaPlayerPlayListUIControlHost {
    void ScrollChanged(int, int) override {}
    void DocumentSizeChanged(unsigned, unsigned) override {}
};

// The timeline made as the application makes it: its icons come from our files.
TEST(TimelineFulfillment, TimelineLoadsOurIconsAtBothDensities)
{
    // Installed before the control is created, so that the control's icon requests find an
    // answerer, and destroyed after it, as locals go in reverse order. The view and the host also
    // precede the control, which is given pointers to them.
    F fulfillment;
    ASSERT_EQ(fulfillment.status(), 0);
    qb::platform::GLOffscreenView view{{0, 0, 320, 200}};
    qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow args;
    args.view = &view;
    NoHost host;
    auto control = QBMediaPlayerPlayListUIControlStoryboardOpenGLMac::Create(&args, "../resources", &host);
    ASSERT_TRUE(control);
    // The density is changed on a finished control, so both icon sizes are called for within one
    // test.
    EXPECT_EQ(control->SetScreenPixelDensity(Timeline::HiRes), 0u);
    EXPECT_TRUE(control->IsValid());
}

}  // namespace
