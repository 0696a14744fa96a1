/*
 * Feeds damaged, truncated and falsely labelled samples, and wrongly ordered or badly argued
 * calls, through the codec's C interface and checks that each is answered with an error. Most
 * damage starts from one freshly encoded sample whose bytes are patched at fixed offsets, so these
 * tests depend on the exact layout of the header, metadata and slice index. A stored version 1
 * sample covers the older body layout. The last tests run encodes and decodes on several threads
 * at once and count the threads of the process.
 */
#include "codec/tests/CodecTestUtil.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <filesystem>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace qbhd::test {
namespace {

// Other tests depend on these numbers: BadCallsAreRefused derives its row sizes from the width of
// 60, and VersionTwoIndexAndLanes expects the slice index of this sample to announce four lanes.
std::vector<uint8_t> goodSample() {
  const Image in = randomImage(fcc("v210"), 60, 70, 99);
  return encode(in, 0, 4).sample;
}

// Overwrites one four-byte segment, tag then value, both big-endian: tag 4 with value 9 becomes 00
// 04 00 09. Nothing is inserted and no bound is checked, so at + 3 must lie inside the sample.
void putSegment(std::vector<uint8_t>& s, size_t at, uint16_t tag, uint16_t value) {
  s[at] = uint8_t(tag >> 8);
  s[at + 1] = uint8_t(tag);
  s[at + 2] = uint8_t(value >> 8);
  s[at + 3] = uint8_t(value);
}

// Every call that reads a sample must refuse it (or, for decodes of damaged band data, at
// least stay inside its buffers: the sanitizers watch that).
void expectRefused(const std::vector<uint8_t>& sample, const char* what) {
  // The trace adds the case name to every failure below. A failing ASSERT here returns from this
  // helper only, so the caller's loop still goes on to its next case.
  SCOPED_TRACE(what);
  QBHD_SampleHeader header;
  EXPECT_NE(QBHD_ParseSampleHeader(sample.data(), sample.size(), &header), 0);
  EXPECT_NE(decode(sample, fcc("YU64")).status, 0);
  QBHD_Decoder* dec;
  ASSERT_EQ(QBHD_OpenDecoder(&dec, nullptr), 0);
  std::vector<uint8_t> thumb(64 * 64 * 4);
  int w, h;
  size_t n;
  EXPECT_NE(QBHD_GetThumbnail(dec, sample.data(), sample.size(), thumb.data(), thumb.size(), 0,
                              &w, &h, &n),
            0);
  QBHD_PixelFormat formats[7];
  EXPECT_NE(QBHD_GetOutputFormats(dec, sample.data(), sample.size(), formats, 7, nullptr), 0);
  QBHD_CloseDecoder(dec);
  QBHD_Metadata* md;
  ASSERT_EQ(QBHD_OpenMetadata(&md), 0);
  EXPECT_NE(QBHD_InitSampleMetadata(md, 0, sample.data(), sample.size()), 0);
  QBHD_CloseMetadata(md);
}

TEST(CorruptSamples, AreRefused) {
  const std::vector<uint8_t> good = goodSample();
  ASSERT_FALSE(good.empty());
  // The offsets are those of segments in the encoded header: version at 4, width at 12, height at
  // 16, slice height at 32, channel chunk at 88 and metadata at 92. Each entry breaks one thing
  // and leaves the rest intact, so a refusal can be traced to a single check. A change to the
  // header layout means revising these numbers.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"empty", [](auto& s) { s.clear(); }},
      {"three bytes", [](auto& s) { s.resize(3); }},
      {"header only", [](auto& s) { s.resize(88); }},
      {"cut inside the metadata", [](auto& s) { s.resize(120); }},
      {"cut inside the band data", [](auto& s) { s.erase(s.end() - 5, s.end()); }},
      {"wrong magic", [](auto& s) { putSegment(s, 0, 1, 0x1234); }},
      {"wrong version", [](auto& s) { putSegment(s, 4, 3, 9); }},
      {"unknown encoded format", [](auto& s) { putSegment(s, 8, 4, 9); }},
      {"zero width", [](auto& s) { putSegment(s, 12, 6, 0); }},
      {"more rows than slices", [](auto& s) { putSegment(s, 16, 7, 700); }},
      {"depth 40", [](auto& s) { putSegment(s, 20, 8, 40); }},
      {"slice height 0", [](auto& s) { putSegment(s, 32, 11, 0); }},
      {"slice height above what is written", [](auto& s) { putSegment(s, 32, 11, 48); }},
      {"channel chunk past the end", [](auto& s) { putSegment(s, 88, 0x22FF, 0xFFFF); }},
      {"metadata past the channel", [](auto& s) { putSegment(s, 92, 0x4002, 0xFFFF); }},
      {"two channels announced, one present", [](auto& s) { putSegment(s, 48, 0xFFA4, 2); }},
  };
  for (const auto& c : cases) {
    // Damage goes into a fresh copy, otherwise the cases would pile up and a later one could be
    // refused for an earlier one's fault.
    std::vector<uint8_t> s = good;
    c.damage(s);
    expectRefused(s, c.what);
  }
}

// Peak resident memory of the process so far, in kB.
size_t peakKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The text after the six characters of "VmHWM:" is padding, the number and a unit; stoul skips
  // the padding and stops at the unit. Zero means the line was not found, which the caller has to
  // rule out.
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

TEST(CorruptSamples, HugeClaimsAreRefusedWithLittleMemory) {
  // A one-slice sample of about 2 kB whose header then claims 32768 x 32768: as one slice as
  // tall as the picture, and as a picture one legal slice tall whose streams cannot hold it.
  const std::vector<uint8_t> small = encode(randomImage(fcc("v210"), 60, 30, 3), 0, 1).sample;
  ASSERT_LT(small.size(), 3000u);
  std::vector<uint8_t> tall = small, wide = small;
  // Width, height and slice height all change here, so the slice agrees with the picture and only
  // the stream sizes contradict the claim. At 32768 x 32768 that is 2^30 pixels, far beyond the
  // memory limit checked at the end even at one byte each.
  putSegment(tall, 12, 6, 32768);
  putSegment(tall, 16, 7, 32768);
  putSegment(tall, 32, 11, 32768);
  putSegment(wide, 12, 6, 32768);
  putSegment(wide, 16, 7, 32);
  // Taken after both samples are built, so their own memory is not counted. The check for zero
  // matters: without a reading, both values would be 0 and the limit below would pass without
  // measuring anything.
  const size_t before = peakKb();
  ASSERT_GT(before, 0u);
  for (const auto* s : {&tall, &wide}) {
    QBHD_Decoder* dec;
    ASSERT_EQ(QBHD_OpenDecoder(&dec, nullptr), 0);
    std::vector<uint8_t> thumb(4096 * 4096 * 4 / 16);
    int w = 0, h = 0;
    size_t n = 0;
    EXPECT_EQ(QBHD_GetThumbnail(dec, s->data(), s->size(), thumb.data(), thumb.size(), 0, &w, &h,
                                &n),
              QBHD_ERR_BAD_SAMPLE);
    EXPECT_EQ(QBHD_PrepareToDecode(dec, 0, 0, fcc("v210"), 4, 0, s->data(), s->size(), &w, &h,
                                   nullptr),
              QBHD_ERR_BAD_SAMPLE);
    // Preparation has just failed, so any error will do here. The 4096 bytes are much less than a
    // picture of the claimed size would need, so a decode that went ahead would overrun them.
    std::vector<uint8_t> row(4096);
    EXPECT_NE(QBHD_DecodeSample(dec, s->data(), s->size(), row.data(), int(row.size())), 0);
    QBHD_CloseDecoder(dec);
  }
  // The limit is 65536 kB, or 64 MiB. It includes the test's own thumbnail buffer of 4 MiB, which
  // is zero-filled and therefore resident.
  EXPECT_LT(peakKb() - before, size_t(64) << 10);
}

// The path is relative, so the test has to run from the directory that holds fixtures. A file that
// cannot be opened gives an empty vector rather than an error, which is why callers assert that
// the result is not empty.
std::vector<uint8_t> versionOneSample() {
  std::ifstream in("fixtures/v1-v210-70x45-q4.qbhd", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// Where the slice index's contents start in a mono sample: after the metadata chunk at 92.
size_t sliceIndexAt(const std::vector<uint8_t>& s) {
  // Bytes 94 and 95 hold the metadata length, big-endian, in four-byte words. With a length of 10,
  // the contents run from 96 to 136, the index's own four-byte header follows, and the result is
  // 140.
  return 96 + 4 * size_t(s[94] << 8 | s[95]) + 4;
}
// Copies in the byte order of the machine, so it matches its name on little-endian hosts only.
// memcpy is used because the offset need not be aligned for a uint32_t.
uint32_t le32At(const std::vector<uint8_t>& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, &s[at], 4);
  return v;
}
void putLe32At(std::vector<uint8_t>& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }

TEST(CorruptSamples, VersionTwoIndexAndLanes) {
  // The good sample: 3 planes, so 30 code tables of 16 bytes, then per slice and stream four
  // lane lengths.
  const std::vector<uint8_t> good = goodSample();
  const size_t index = sliceIndexAt(good);
  // Confirms that byte 22 of the index really is the lane count before the cases overwrite it; a
  // changed layout stops the test here instead of damaging unrelated bytes.
  ASSERT_EQ(good[index + 22], 4);
  // The code tables begin 24 bytes into the index and take 30 * 16 = 480 bytes, so the first lane
  // length is at index + 504.
  const size_t lengths = index + 24 + 30 * 16;
  // Moves n bytes from lane `from` to lane `to` of slice 0, stream 0: the total stays, the
  // boundary moves.
  auto shiftLanes = [lengths](std::vector<uint8_t>& s, int from, int to, uint32_t n) {
    // n must not exceed the length of the lane it is taken from, or the unsigned subtraction
    // wraps. Taking the whole length is allowed and leaves that lane empty.
    putLe32At(s, lengths + 4 * size_t(from), le32At(s, lengths + 4 * size_t(from)) - n);
    putLe32At(s, lengths + 4 * size_t(to), le32At(s, lengths + 4 * size_t(to)) + n);
  };
  const struct {
    const char* what;
    // Damage that shows in the tables or lengths is refused by every call that reads the sample.
    // Moving one byte between neighbouring lanes keeps the total and plausible lengths, so only
    // decoding the codes reveals it.
    bool headerRefused;  // or only the decodes
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"three lanes", true, [&](auto& s) { s[index + 22] = 3; }},
      {"no lanes", true, [&](auto& s) { s[index + 22] = 0; }},
      {"a Rice parameter out of range", true, [&](auto& s) { s[index + 24 + 5] = 21; }},
      {"a reserved table bit", true, [&](auto& s) { s[index + 24 + 40] |= 0x20; }},
      {"a lane past the sample", true, [&](auto& s) { putLe32At(s, lengths, 0xFFFFFFF0); }},
      {"lanes past the band data together", true,
       [&](auto& s) { putLe32At(s, lengths + 4, le32At(s, lengths + 4) + 64); }},
      {"a lane too short for its groups", true,
       [&](auto& s) { shiftLanes(s, 0, 1, le32At(s, lengths)); }},
      {"a lane reaching into the next", false, [&](auto& s) { shiftLanes(s, 1, 0, 1); }},
      {"a lane whose codes run out early", false, [&](auto& s) { shiftLanes(s, 0, 1, 1); }},
      {"version 1 header on a version 2 body", true, [](auto& s) { putSegment(s, 4, 3, 1); }},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> s = good;
    c.damage(s);
    if (c.headerRefused) {
      expectRefused(s, c.what);
      continue;
    }
    SCOPED_TRACE(c.what);
    // Decoded at full size and at resolution 4, since the damaged stream must be noticed in both.
    EXPECT_EQ(decode(s, fcc("v210")).status, QBHD_ERR_BAD_SAMPLE);
    EXPECT_EQ(decode(s, fcc("BGRA"), 4).status, QBHD_ERR_BAD_SAMPLE);
  }
  // The reverse of the last case in the table: here the older body is relabelled with the newer
  // version number.
  std::vector<uint8_t> old = versionOneSample();
  ASSERT_FALSE(old.empty());
  putSegment(old, 4, 3, 2);
  expectRefused(old, "version 2 header on a version 1 body");
}

TEST(CorruptSamples, DamagedBandDataStaysInBounds) {
  const std::vector<uint8_t> current = goodSample(), old = versionOneSample();
  ASSERT_FALSE(old.empty());
  // The fixed seed makes a failure repeatable: the same round damages the same bytes on every run.
  std::mt19937 rng(5);
  for (int i = 0; i < 300; ++i) {
    // Every third round, 100 of the 300, uses the version 1 sample.
    std::vector<uint8_t> s = i % 3 ? current : old;
    // The XOR value runs from 1 to 255, never 0, so each hit changes its byte. Starting at 200
    // spares the header segments at the front, but in the current sample the lane lengths begin at
    // 604 or later and can be hit as well as the codes. Both samples must be longer than 200 bytes
    // for the modulo to work.
    for (int k = 0; k < 4; ++k) s[200 + rng() % (s.size() - 200)] ^= uint8_t(1 + rng() % 255);
    // ASan guards the bounds; the answer must be a picture or a clean refusal.
    for (int res = 1; res <= 4; ++res) {
      const int status = decode(s, res == 1 ? fcc("v210") : fcc("BGRA"), res).status;
      EXPECT_TRUE(status == QBHD_ERR_NONE || status == QBHD_ERR_BAD_SAMPLE) << status;
    }
  }
}

TEST(CorruptSamples, BadCallsAreRefused) {
  const std::vector<uint8_t> good = goodSample();
  QBHD_Decoder* dec;
  ASSERT_EQ(QBHD_OpenDecoder(&dec, nullptr), 0);
  std::vector<uint8_t> out(60 * 8 * 70);
  // The order of calls matters: this has to come before the first successful preparation. The two
  // refused preparations that follow must leave the handle usable, because the third one, on the
  // same handle, is expected to succeed.
  EXPECT_EQ(QBHD_DecodeSample(dec, good.data(), good.size(), out.data(), 480),
            QBHD_ERR_NOT_PREPARED);
  int w, h;
  EXPECT_EQ(QBHD_PrepareToDecode(dec, 0, 0, fcc("YU64"), 5, 0, good.data(), good.size(), &w, &h,
                                 nullptr),
            QBHD_ERR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(QBHD_PrepareToDecode(dec, 0, 0, fcc("XXXX"), 1, 0, good.data(), good.size(), &w, &h,
                                 nullptr),
            QBHD_ERR_UNSUPPORTED_FORMAT);
  ASSERT_EQ(QBHD_PrepareToDecode(dec, 0, 0, fcc("YU64"), 1, 0, good.data(), good.size(), &w, &h,
                                 nullptr),
            0);
  // A YU64 row takes 4 bytes per pixel, 240 for this width, so 239 is the largest pitch that is
  // still too small.
  EXPECT_EQ(QBHD_DecodeSample(dec, good.data(), good.size(), out.data(), 60 * 4 - 1),
            QBHD_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(QBHD_DecodeSample(dec, good.data(), good.size(), nullptr, 480),
            QBHD_ERR_INVALID_ARGUMENT);
  // A sample of another size than the decoder was prepared for.
  const auto other = encode(randomImage(fcc("v210"), 120, 70, 1), 0, 4).sample;
  EXPECT_EQ(QBHD_DecodeSample(dec, other.data(), other.size(), out.data(), 480),
            QBHD_ERR_MISMATCH);
  QBHD_CloseDecoder(dec);

  QBHD_Encoder* enc;
  ASSERT_EQ(QBHD_OpenEncoder(&enc, nullptr), 0);
  EXPECT_EQ(QBHD_PrepareToEncode(enc, 64, 64, fcc("2vuy"), 0, 0, 6), QBHD_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QBHD_PrepareToEncode(enc, 0, 64, fcc("2vuy"), 0, 0, 4), QBHD_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QBHD_PrepareToEncode(enc, 64, 64, fcc("RGB "), 0, 0, 4), QBHD_ERR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(QBHD_PrepareToEncode(enc, 64, 64, fcc("BYR4"), 0, 0, 4), QBHD_ERR_UNSUPPORTED_FORMAT);
  std::vector<uint8_t> px(64 * 64 * 2);
  // All four preparations above failed, so the encoder must still count as unprepared.
  EXPECT_EQ(QBHD_EncodeSample(enc, px.data(), 128), QBHD_ERR_NOT_PREPARED);
  ASSERT_EQ(QBHD_PrepareToEncode(enc, 64, 64, fcc("2vuy"), 0, 0, 4), 0);
  // A 2vuy row of 64 pixels needs 128 bytes, so a pitch of 100 cannot hold it.
  EXPECT_EQ(QBHD_EncodeSample(enc, px.data(), 100), QBHD_ERR_INVALID_ARGUMENT);
  const void* data;
  size_t size;
  // The encoder is prepared by now, but its only encode since then was refused, so there is no
  // sample to hand out.
  EXPECT_EQ(QBHD_GetSampleData(enc, &data, &size), QBHD_ERR_NOT_PREPARED);
  QBHD_CloseEncoder(enc);
  EXPECT_EQ(QBHD_CloseEncoder(nullptr), QBHD_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QBHD_OpenDecoder(nullptr, nullptr), QBHD_ERR_INVALID_ARGUMENT);
}

TEST(Threads, HandlesOnSeveralThreadsAtOnce) {
  const Image in = randomImage(fcc("YU64"), 66, 150, 8);
  const std::vector<uint8_t> reference = encode(in, 0, 5).sample;
  std::vector<std::thread> threads;
  // One int per thread: each thread writes its own element, so no lock is needed. A vector<bool>
  // would pack the flags into shared bytes and make those writes race.
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      int good = 1;
      for (int i = 0; i < 5; ++i) {
        const Encoded e = encode(in, 0, 5);
        const Decoded d = decode(e.sample, fcc("YU64"));
        // Checks that encoding gives the same bytes under concurrency as it did alone, and that
        // the picture comes back exactly. A single failure keeps the flag at 0 for the remaining
        // rounds.
        good &= e.sample == reference && d.status == 0 && d.image.bytes == in.bytes;
      }
      ok[size_t(t)] = good;
    });
  // The joins must come before ok is read, and before the objects the threads captured by
  // reference go out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1));
}

TEST(Threads, DecoderAndEncoderLibrariesShareOnePoolSizedToTheMachine) {
  const Image in = randomImage(fcc("YU64"), 640, 360, 9);
  // Encoding and decoding come first so that both sides have started their workers before the
  // threads are counted.
  const Encoded e = encode(in, 0, 4);
  ASSERT_EQ(decode(e.sample, fcc("YU64")).status, 0);
  // The affinity mask gives the processors this process may run on, which can be fewer than the
  // machine has. With 8 of them, one pool plus the main thread makes 9, within the limit of 10,
  // while two pools would make 17.
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  size_t threads = 0;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
  // The main thread and one worker per processor; a pool in each library would double them.
  EXPECT_LE(threads, size_t(CPU_COUNT(&set)) + 2);
}

}  // namespace
}  // namespace qbhd::test
