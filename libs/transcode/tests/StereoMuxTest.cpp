// The stereo mux: joining two mono codec samples, the clip identifier carried into every
// pair, and the stage's ends.
#include <cstring>

#include <gtest/gtest.h>

#include "codec/QBHDCodec.h"
#include "libs/runtime/Barrier.h"
#include "libs/runtime/FourCC.h"
#include "libs/runtime/testing/TestProc.h"
#include "libs/runtime/videoFrame.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBStereoMux.h"

namespace {

using namespace qb::runtime;
using namespace qb::transcode;
using qb::runtime::test::TestProc;

// The first letter sits in the low byte, so on a little-endian machine the tag's bytes lie in
// memory in reading order.
constexpr std::uint32_t kGUIDTag = std::uint32_t('G') | std::uint32_t('U') << 8 | std::uint32_t('I') << 16 |
                                   std::uint32_t('D') << 24;

// A mono sample of a flat 32×16 picture carrying `guid`.
std::vector<std::uint8_t> monoSample(std::uint8_t fill, std::uint8_t guid) {
    QBHD_Encoder* e = nullptr;
    QBHD_Metadata* m = nullptr;
    // Stays empty if a step of the encoding fails, which callers can test for.
    std::vector<std::uint8_t> out;
    if (QBHD_OpenEncoder(&e, nullptr) || QBHD_PrepareToEncode(e, 32, 16, k2vuy, 0, 0, 4) || QBHD_MetadataOpen(&m))
        return out;
    std::uint8_t id[16];
    std::memset(id, guid, sizeof id);
    QBHD_MetadataAdd(m, kGUIDTag, 7, 16, id, 0);
    // The identifier has to be attached before the encode call below, which writes it into the
    // sample.
    QBHD_MetadataAttach(e, m);
    // "2vuy" takes 2 bytes per pixel, so a row of 32 is 64 bytes, the pitch given to the encoder.
    std::vector<std::uint8_t> pixels(32 * 2 * 16, fill);
    const void* data = nullptr;
    std::size_t size = 0;
    if (QBHD_EncodeSample(e, pixels.data(), 64) == 0 && QBHD_GetSampleData(e, &data, &size) == 0)
        out.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    // Closed only now that the sample has been copied into out, since data points to memory of the
    // encoder.
    QBHD_MetadataClose(m);
    QBHD_CloseEncoder(e);
    return out;
}

// The result points into s itself, so it is valid only as long as that vector is neither changed
// nor destroyed. A test below uses this to work out the position of the size field.
const std::uint8_t* guidOf(const std::vector<std::uint8_t>& s, std::uint32_t* size) {
    std::uint8_t type = 0;
    return MetaDataFindInSample(s.data(), std::int32_t(s.size()), kGUIDTag, size, &type);
}

struct Joined {
    std::uint32_t length = 0;
    std::vector<std::uint8_t> bytes;
};

// The samples are taken by value because StereoMux gets writable pointers; the caller's own copies
// stay as they were. The identifier goes in and out: a null pointer on the first call comes back
// filled, is handed to later calls, and is released by the test with std::free.
Joined mux(std::vector<std::uint8_t> a, std::vector<std::uint8_t> b, unsigned char** id, std::uint32_t* idLength) {
    Joined j;
    // Joining adds 16 bytes to the two sizes, so 512 leaves ample room. The vector is then cut to
    // the returned length, which is 0 when the pair is refused.
    j.bytes.resize(a.size() + b.size() + 512);
    j.length = StereoMux(a.data(), std::uint32_t(a.size()), b.data(), std::uint32_t(b.size()), j.bytes.data(), id,
                         idLength);
    j.bytes.resize(j.length);
    return j;
}

TEST(StereoMux, JoinsTwoMonoSamplesIntoOneStereoSample) {
    const auto left = monoSample(0x40, 0xAA), right = monoSample(0xC0, 0xBB);
    ASSERT_FALSE(left.empty());
    unsigned char* id = nullptr;
    std::uint32_t idLength = 0;
    const Joined j = mux(left, right, &id, &idLength);
    ASSERT_EQ(j.length, left.size() + right.size() + 16);
    // Our decoder reads it as a stereo frame, and the matcher finds a well-formed pair.
    QBHD_Decoder* d = nullptr;
    ASSERT_EQ(QBHD_OpenDecoder(&d, nullptr), 0);
    int w = 0, h = 0;
    QBHD_PixelFormat f = 0;
    EXPECT_EQ(QBHD_PrepareToDecode(d, 0, 0, k2vuy, 1, 0, j.bytes.data(), j.bytes.size(), &w, &h, &f), 0);
    QBHD_CloseDecoder(d);
    StereoMatcher* matcher = nullptr;
    ASSERT_EQ(StereoMatchCreate(&matcher), 0);
    EXPECT_EQ(StereoMatch(matcher, const_cast<unsigned char*>(j.bytes.data()), j.length, 0), 0);
    StereoMatchClose(matcher);

    // The first pair's identifier goes into both halves of every later pair.
    const Joined later = mux(monoSample(1, 0x11), monoSample(2, 0x22), &id, &idLength);
    ASSERT_GT(later.length, 0u);
    std::uint32_t size = 0;
    const std::uint8_t* g = guidOf(later.bytes, &size);
    ASSERT_TRUE(g);
    // The two samples carried 0x11 and 0x22; finding 0xAA shows that the identifier kept from the
    // first call was written over them.
    EXPECT_EQ(std::vector<std::uint8_t>(g, g + size), std::vector<std::uint8_t>(16, 0xAA));
    EXPECT_EQ(idLength, 16u);

    // A joined sample cannot be joined again.
    EXPECT_EQ(mux(j.bytes, right, &id, &idLength).length, 0u);
    std::free(id);
}

TEST(StereoMux, PlacesTheRightChannelSecondAndRefusesIdentifiersOfAnotherLength) {
    auto first = monoSample(0x40, 1), second = monoSample(0xC0, 2);
    // Channel numbers 1 (first) and 0 (second): the second goes first.
    first[87] = 1;
    unsigned char* id = nullptr;
    std::uint32_t idLength = 0;
    const Joined j = mux(first, second, &id, &idLength);
    ASSERT_GT(j.length, 0u);
    // The joined sample begins with the header bytes of the second argument, which shows that the
    // order follows the channel numbers and not the order of the arguments.
    EXPECT_EQ(std::vector<std::uint8_t>(j.bytes.begin() + 1, j.bytes.begin() + 4),
              std::vector<std::uint8_t>(second.begin() + 1, second.begin() + 4));
    // The kept identifier comes from the sample that was placed first, here the second argument
    // with its bytes of 2.
    EXPECT_EQ(id[0], 2);
    // Identifiers shortened to 12 bytes in both samples: the kept 16 bytes are not written
    // over them.
    auto a = monoSample(3, 3), b = monoSample(4, 4);
    // The size field ends right where the identifier's data begins and is four bytes long, so its
    // low byte lies at g - 4. Both samples are changed alike, so they still agree with each other
    // and differ only from the kept length of 16.
    for (auto* s : {&a, &b}) {
        std::uint32_t size = 0;
        const std::uint8_t* g = guidOf(*s, &size);
        ASSERT_TRUE(g);
        (*s)[std::size_t(g - s->data()) - 4] = 12;  // the size field's low byte
    }
    EXPECT_EQ(mux(a, b, &id, &idLength).length, 0u);
    std::free(id);
}

std::unique_ptr<videoFrame> encodedFrame(std::uint32_t number, std::uint8_t guid) {
    tVFInfo info;
    info.width = 32;
    info.height = 16;
    auto f = std::make_unique<videoFrame>(info);
    f->setFrameNumber(number);
    // The frame number is also the fill value of the picture, so successive frames hold different
    // images.
    f->addFieldNoCopy(monoSample(std::uint8_t(number), guid), kQBHD);
    return f;
}

// The stage over both eyes; also when the right eye stops first, the stage ends.
TEST(QBStereoMux, JoinsPairsAndEndsWhicheverEyeEndsFirst) {
    for (bool rightStopsEarly : {false, true}) {
        PipeChannel left, right, out;
        QBStereoMux stage(qb::Dictionary{{kStereoMatchFlags, 0}}, left.reader(), right.reader(), out.writer());
        std::vector<PipeMessageTag> tags;
        std::vector<std::uint32_t> numbers;
        // The left eye sends all three frames in both rounds. When the right eye has stopped after
        // one, the stage still has to let this feeder finish, because the barrier waits for it
        // too.
        TestProc leftFeed([&](TestProc& self) {
            left.writer().write(PipeMessage::make(kPipeInit), self);
            for (std::uint32_t i = 1; i <= 3; ++i)
                left.writer().write(PipeMessage::make(kPipeFrame, PipePayload(encodedFrame(i, 7))), self);
            left.writer().write(PipeMessage::make(kPipeEndVideo), self);
            left.writer().write(PipeMessage::make(kPipeEnd), self);
        });
        TestProc rightFeed([&](TestProc& self) {
            right.writer().write(PipeMessage::make(kPipeInit), self);
            const std::uint32_t frames = rightStopsEarly ? 1 : 3;
            for (std::uint32_t i = 1; i <= frames; ++i)
                right.writer().write(PipeMessage::make(kPipeFrame, PipePayload(encodedFrame(i, 9))), self);
            // In the early round the right eye goes from its only frame straight to kPipeEnd, so
            // the stage has to cope without an end of video from that side.
            if (!rightStopsEarly) right.writer().write(PipeMessage::make(kPipeEndVideo), self);
            right.writer().write(PipeMessage::make(kPipeEnd), self);
        });
        TestProc collector([&](TestProc& self) {
            for (;;) {
                PipeMessagePtr m = out.reader().read(self);
                tags.push_back(m->messageTag());
                if (videoFrame* f = m->payload().get<videoFrame>()) numbers.push_back(f->getFrameNumber());
                if (m->messageTag() == kPipeEnd) return;
            }
        });
        Barrier barrier(1);
        stage.SpawnProcess(barrier);
        leftFeed.SpawnProcess(barrier);
        rightFeed.SpawnProcess(barrier);
        collector.SpawnProcess(barrier);
        barrier.BarrierSync(nullptr);
        // Only complete pairs come out: with one right frame, left frames 2 and 3 have no partner
        // and are not sent.
        const std::vector<std::uint32_t> expected = rightStopsEarly ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{1, 2, 3};
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(tags.front(), kPipeInit);
        EXPECT_EQ(tags.back(), kPipeEnd);
    }
}

}  // namespace
