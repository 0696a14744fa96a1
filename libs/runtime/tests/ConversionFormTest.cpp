// The vector forms of the YU64 conversions give the scalar form's bytes, at widths that end in
// every part of a vector step, in place and out of place.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "libs/runtime/PixelPacking.h"
#include "libs/runtime/videoFrame.h"

namespace qb::runtime {
namespace {

constexpr ConversionForm kForms[] = {ConversionForm::Scalar, ConversionForm::Sse41, ConversionForm::Avx2};
constexpr std::uint32_t kWidths[] = {1, 2, 3, 5, 7, 8, 9, 12, 13, 15, 17, 18, 31, 33, 47, 49, 95, 97, 101, 130};

// Restores the default form however a test ends.
struct Forced {
    ConversionForm active;
    explicit Forced(ConversionForm f) : active(forceConversionForm(f)) {}
    ~Forced() { forceConversionForm(ConversionForm::Best); }
};

videoFrame randomYU64(std::uint32_t w, std::uint32_t h, unsigned seed) {
    tVFInfo info;
    info.width = w;
    info.height = h;
    videoFrame f(info);
    f.setPixelFormat(kYU64);
    std::mt19937 rng(seed);
    for (auto& b : f.imageData()) b = std::uint8_t(rng());
    return f;
}

TEST(ConversionForms, YU64ToBGRAMatchesScalar) {
    for (const std::uint32_t w : kWidths) {
        const videoFrame src = randomYU64(w, 3, w);
        const int pitch = int(src.rowSize());
        for (int matrix = 0; matrix < 4; ++matrix) {
            std::vector<std::uint8_t> expected(src.imageData().size());
            {
                const Forced scalar(ConversionForm::Scalar);
                ASSERT_EQ(ConvertYU64ToARGB32(src.imageData().data(), pitch, expected.data(), pitch, int(w), 3, 200, matrix), 3);
            }
            for (const ConversionForm form : kForms) {
                const Forced forced(form);
                std::vector<std::uint8_t> out(expected.size());
                ConvertYU64ToARGB32(src.imageData().data(), pitch, out.data(), pitch, int(w), 3, 200, matrix);
                // In place, with the destination rows closer together than the source's.
                std::vector<std::uint8_t> inPlace = src.imageData();
                ConvertYU64ToARGB32(inPlace.data(), pitch, inPlace.data(), int(4 * w), int(w), 3, 200, matrix);
                for (std::uint32_t r = 0; r < 3; ++r) {
                    ASSERT_EQ(0, std::memcmp(out.data() + r * pitch, expected.data() + r * pitch, 4 * w))
                        << int(forced.active) << " width " << w << " row " << r;
                    ASSERT_EQ(0, std::memcmp(inPlace.data() + r * 4 * w, expected.data() + r * pitch, 4 * w))
                        << "in place " << int(forced.active) << " width " << w << " row " << r;
                }
            }
        }
    }
}

// The v210 rows against the sample form they replaced: samples in YU64 order at ten bits, an
// odd row's last pair completed from its own Y and the previous pair's Cb, then packV210Row.
std::vector<std::uint8_t> referenceV210(const videoFrame& f) {
    const std::uint32_t w = f.width();
    const std::uint64_t outPitch = videoFrame::rowPitchFor(kV210, w), pairs = (w + 1) / 2;
    std::vector<std::uint8_t> out(outPitch * f.height());
    std::vector<std::uint16_t> samples(4 * pairs);
    for (std::uint32_t r = 0; r < f.height(); ++r) {
        const std::uint8_t* s = f.imageData().data() + r * f.rowSize();
        for (std::uint64_t i = 0; i < 2 * std::uint64_t{w}; ++i) {
            std::uint16_t v;
            std::memcpy(&v, s + 2 * i, 2);
            samples[i] = v >> 6;
        }
        if (w % 2) {
            const std::uint64_t last = 4 * (pairs - 1);
            samples[last + 2] = samples[last];
            samples[last + 3] = pairs > 1 ? samples[last - 1] : 512;
        }
        packV210Row(samples.data(), w, out.data() + r * outPitch, outPitch / 16);
    }
    return out;
}

TEST(ConversionForms, YU64ToV210MatchesTheSampleForm) {
    for (const std::uint32_t w : kWidths) {
        const videoFrame src = randomYU64(w, 3, w + 7);
        const auto expected = referenceV210(src);
        for (const ConversionForm form : kForms) {
            const Forced forced(form);
            videoFrame f = src;
            ASSERT_TRUE(f.convertTo(kV210));
            ASSERT_EQ(f.rowSize(), videoFrame::rowPitchFor(kV210, w));
            EXPECT_EQ(f.imageData(), expected) << int(forced.active) << " width " << w;
        }
    }
}

}  // namespace
}  // namespace qb::runtime
