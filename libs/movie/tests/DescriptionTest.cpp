// Sample descriptions: video with its extension atoms, sound in its three layouts, time code.

#include <gtest/gtest.h>

#include <cstring>

#include "libs/movie/SampleDescriptionAtom.h"
#include "libs/movie/tests/AtomBytes.h"

using namespace QuorbeamQuickTime64Atom;
using movietest::Atom;
using movietest::Buffer;
using movietest::Bytes;
using movietest::FullAtom;

namespace {

Bytes Entry(const char* format, const Bytes& body) {
    Bytes e;
    e.u32(static_cast<uint32_t>(16 + body.size())).cc(format).zeros(6).u16(1).raw(body);
    return e;
}

Bytes VideoFields() {
    Bytes b;
    b.u16(0).u16(0).cc("FFMP").u32(0).u32(0x200).u16(64).u16(48).u32(0x480000).u32(0x480000).u32(0).u16(1);
    b.u8(4).text("abcd").zeros(27).u16(24).u16(0xFFFF);
    return b;
}

Bytes Stsd(const Bytes& entry) { return FullAtom("stsd", 0, 0, Bytes().u32(1).raw(entry)); }

TEST(VideoDescription, ParsesExactExtensionsAndKeepsEverythingElse) {
    const Bytes pasp = Atom("pasp", Bytes().u32(4).u32(3));
    const Bytes nclx = Atom("colr", Bytes().cc("nclx").u16(1).u16(1).u16(1).u8(0x80));  // 19 bytes
    const Bytes avcc = Atom("avcC", Bytes().u8(1).u8(0x64).u8(0).u8(0x1e));
    const Bytes uuid = Atom("uuid", Bytes().zeros(16));
    Buffer b(Stsd(Entry("avc1", VideoFields().raw(uuid).raw(pasp).raw(nclx).raw(avcc))));
    SampleDescriptionAtom stsd(FourCC("vide"));
    ASSERT_EQ(stsd.Read(b.buffer), 0);
    EXPECT_EQ(b.buffer.Cursor(), b.buffer.Length());
    uint32_t h = 0, v = 0;
    stsd.GetPixelAspectRatio(&h, &v);
    EXPECT_EQ(h, 4u);
    EXPECT_EQ(v, 3u);
    uint16_t p = 0, t = 0, m = 0;
    stsd.GetColorMatrix(&p, &t, &m);  // 'nclx' is kept as read, not taken for 'nclc'
    EXPECT_EQ(p, 1);
    uint64_t size = 0;
    ASSERT_EQ(stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), nullptr, 0, &size), 0);
    EXPECT_EQ(size, 4u);
    uint8_t small[2];
    EXPECT_EQ(stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), small, 2, &size), 1);
    EXPECT_EQ(stsd.GetVideoSampleDescriptionExtension(FourCC("pasp"), nullptr, 0, &size), 1);

    // Written back: parsed extensions first, then kept atoms by type ('avcC' < 'colr' < 'uuid'),
    // then the terminator.
    const auto written = movietest::Written(stsd);
    ASSERT_EQ(written.size(), stsd.Size());
    const Bytes expected =
        Stsd(Entry("avc1", VideoFields().raw(pasp).raw(avcc).raw(nclx).raw(uuid).u32(0)));
    EXPECT_EQ(written, expected.v);
    std::string text;
    stsd.Cat(&text, 0);
    EXPECT_NE(text.find("CompressorName: abcd\n"), std::string::npos);
    EXPECT_NE(text.find("***** PixelAspectAtom Begin"), std::string::npos);
}

TEST(VideoDescription, EntriesBelowTheirFieldsOrPastTheTableAreRefused) {
    for (const Bytes& entry : {Bytes().u32(8).cc("avc1").zeros(86), Bytes().u32(400).cc("avc1").zeros(86),
                               Entry("avc1", VideoFields().u32(3).cc("pasp"))}) {
        Buffer b(Stsd(entry));
        SampleDescriptionAtom stsd(FourCC("vide"));
        EXPECT_EQ(stsd.Read(b.buffer), kShortData);
        EXPECT_EQ(b.buffer.Cursor(), 0);
    }
    Buffer many(FullAtom("stsd", 0, 0, Bytes().u32(0x10000000).raw(Entry("avc1", VideoFields()))));
    SampleDescriptionAtom stsd(FourCC("vide"));
    EXPECT_EQ(stsd.Read(many.buffer), kShortData);
    Buffer text(Stsd(Entry("avc1", VideoFields())));
    SampleDescriptionAtom other(FourCC("text"));
    EXPECT_EQ(other.Read(text.buffer), kShortData);
}

Bytes SoundV0() { return Bytes().u16(0).u16(0).u32(0).u16(2).u16(16).u16(0).u16(0).u32(48000u << 16); }

TEST(SoundDescription, VersionsZeroOneAndTwoRoundTrip) {
    // Version 0, 36 bytes.
    {
        Buffer b(Stsd(Entry("sowt", SoundV0())));
        SampleDescriptionAtom stsd(FourCC("soun"));
        ASSERT_EQ(stsd.Read(b.buffer), 0);
        uint32_t frame = 0;
        ASSERT_EQ(stsd.GetAudioFrameSize(&frame), 0);  // uncompressed: from the layout
        EXPECT_EQ(frame, 4u);
        EXPECT_EQ(movietest::Written(stsd), b.bytes);
    }
    // Version 2: the real rate, channel count and bits per channel.
    {
        Bytes v2;
        v2.u16(2).u16(0).u32(0).u16(3).u16(16).u16(0xFFFE).u16(0).u32(0x00010000).u32(72);
        double rate = 96000.0;
        uint64_t bits = 0;
        std::memcpy(&bits, &rate, 8);
        v2.u64(bits).u32(3).u32(0x7F000000).u32(24).u32(12).u32(9).u32(1);
        const Bytes wave = Atom("wave", Bytes().raw(Atom("frma", Bytes().cc("in24"))).raw(
                                            Atom("enda", Bytes().u16(1))));
        Buffer b(Stsd(Entry("lpcm", Bytes().raw(v2).raw(wave))));
        SampleDescriptionAtom stsd(FourCC("soun"));
        ASSERT_EQ(stsd.Read(b.buffer), 0);
        uint32_t channels = 0, frame = 0, perSample = 0;
        uint16_t bitsPer = 0;
        double real = 0;
        ASSERT_EQ(stsd.GetNumAudioChannels(&channels), 0);
        ASSERT_EQ(stsd.GetAudioFrameSize(&frame), 0);
        ASSERT_EQ(stsd.GetAudioBitsPerSample(&bitsPer), 0);
        ASSERT_EQ(stsd.GetAudioBytesPerSample(&perSample), 0);
        ASSERT_EQ(stsd.GetAudioSampleRateReal(&real), 0);
        EXPECT_EQ(channels, 3u);
        EXPECT_EQ(frame, 9u);
        EXPECT_EQ(bitsPer, 24);
        EXPECT_EQ(perSample, 3u);
        EXPECT_EQ(real, 96000.0);
        uint32_t fixed = 0;
        EXPECT_EQ(stsd.GetAudioSampleRate(&fixed), kAbsent);  // 96 kHz does not fit 16.16
        EXPECT_EQ(movietest::Written(stsd), b.bytes);
    }
}

TEST(SoundDescription, WaveChildrenAreReadByTypeAndWrittenBackAsRead) {
    const Bytes v1 = Bytes().u16(1).u16(0).u32(0).u16(2).u16(24).u16(0).u16(0).u32(48000u << 16).u32(1).u32(3).u32(
        6).u32(3);
    const Bytes frma = Atom("frma", Bytes().cc("in24")), enda = Atom("enda", Bytes().u16(1));
    const Bytes terminator = Bytes().u32(8).u32(0);
    const struct {
        const char* what;
        Bytes children;
        uint16_t endian;
    } cases[] = {
        {"a compressed format's children", Bytes().raw(frma).raw(Atom("mp4a", Bytes().u32(0)))
             .raw(FullAtom("esds", 0, 0, Bytes().u8(3).u8(1).u8(0))).raw(terminator),
         SoundSampleDescription::kBigEndian},
        {"'enda' before 'frma'", Bytes().raw(enda).raw(frma).raw(terminator), SoundSampleDescription::kLittleEndian},
        {"no 'enda'", Bytes().raw(frma).raw(terminator), SoundSampleDescription::kBigEndian},
        {"a size of 0 ends the children", Bytes().raw(frma).u32(0).cc("enda").u16(1),
         SoundSampleDescription::kBigEndian},
        {"a 'frma' too short for its field", Bytes().raw(Atom("frma", Bytes().u16(7))).raw(enda),
         SoundSampleDescription::kLittleEndian},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer b(Stsd(Entry("in24", Bytes().raw(v1).raw(Atom("wave", c.children)))));
        SampleDescriptionAtom stsd(FourCC("soun"));
        ASSERT_EQ(stsd.Read(b.buffer), 0);
        uint16_t endian = 0;
        ASSERT_EQ(stsd.GetAudioEndian(&endian), 0);
        EXPECT_EQ(endian, c.endian);
        EXPECT_EQ(movietest::Written(stsd), b.bytes);
    }
}

TEST(SoundDescription, OnlyEndaOneIsLittleEndianAndTheFieldIsWrittenBackAsRead) {
    // We write 1 and 2; other writers put 0 for big-endian.
    for (const char* format : {"in24", "lpcm", "in32"}) {
        for (uint16_t enda : {0, 1, 2, 0x100, 0xFFFF}) {
            SCOPED_TRACE(std::string(format) + " enda " + std::to_string(enda));
            const Bytes wave = Atom("wave", Bytes().raw(Atom("frma", Bytes().cc(format))).raw(
                                                Atom("enda", Bytes().u16(enda))));
            const Bytes v1 = Bytes().u16(1).u16(0).u32(0).u16(2).u16(24).u16(0).u16(0).u32(48000u << 16).u32(1).u32(
                3).u32(6).u32(3);
            Buffer b(Stsd(Entry(format, Bytes().raw(v1).raw(wave))));
            SampleDescriptionAtom stsd(FourCC("soun"));
            ASSERT_EQ(stsd.Read(b.buffer), 0);
            uint16_t endian = 0;
            ASSERT_EQ(stsd.GetAudioEndian(&endian), 0);
            EXPECT_EQ(endian, enda == 1 ? SoundSampleDescription::kLittleEndian : SoundSampleDescription::kBigEndian);
            EXPECT_EQ(movietest::Written(stsd), b.bytes);
        }
    }
}

// An MPEG-4 descriptor: tag, length (in the four-byte form when `longLength`), body.
Bytes Descriptor(uint8_t tag, const Bytes& body, bool longLength = false) {
    Bytes d;
    d.u8(tag);
    if (longLength) d.u8(0x80).u8(0x80).u8(0x80);
    return d.u8(static_cast<uint8_t>(body.size())).raw(body);
}

// An AudioSpecificConfig from (value, bits) fields, padded to whole bytes.
Bytes AudioConfig(std::initializer_list<std::pair<uint32_t, int>> fields) {
    std::vector<bool> bits;
    for (auto [value, n] : fields)
        for (int i = n - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
    Bytes b;
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t j = 0; j < 8; ++j) byte = static_cast<uint8_t>(byte << 1 | (i + j < bits.size() && bits[i + j]));
        b.u8(byte);
    }
    return b;
}

// An 'esds' atom around an AudioSpecificConfig, as muxers write it.
Bytes Esds(const Bytes& config, uint8_t objectType = 0x40, uint8_t esFlags = 0, bool longLengths = true) {
    Bytes es = Bytes().u16(1).u8(esFlags);
    if (esFlags & 0x80) es.u16(7);
    if (esFlags & 0x40) es.u8(3).text("abc");
    if (esFlags & 0x20) es.u16(9);
    const Bytes decoder = Bytes().u8(objectType).u8(0x15).u8(0).u16(0).u32(128000).u32(128000).raw(
        Descriptor(5, config, longLengths));
    es.raw(Descriptor(4, decoder, longLengths)).raw(Descriptor(6, Bytes().u8(2), longLengths));
    return FullAtom("esds", 0, 0, Descriptor(3, es, longLengths));
}

// A version-0 sound entry with the template channel count 2 and `esds`.
Bytes Mp4aEntry(const Bytes& esds, const char* format = "mp4a") {
    return Entry(format, Bytes().u16(0).u16(0).u32(0).u16(2).u16(16).u16(0).u16(0).u32(44100u << 16).raw(esds));
}

TEST(SoundDescription, Mp4aChannelsComeFromTheAudioConfiguration) {
    // AAC LC (2) at 44.1 kHz (index 4) with a channel configuration.
    const auto lc = [](uint32_t channels) { return AudioConfig({{2, 5}, {4, 4}, {channels, 4}}); };
    struct Case {
        const char* what;
        Bytes entry;
        uint32_t channels;
    } cases[] = {
        {"mono", Mp4aEntry(Esds(lc(1))), 1},
        {"stereo", Mp4aEntry(Esds(lc(2))), 2},
        {"5.1", Mp4aEntry(Esds(lc(6))), 6},
        {"7.1", Mp4aEntry(Esds(lc(7))), 8},
        {"short lengths and every optional field", Mp4aEntry(Esds(lc(1), 0x40, 0xE0, false)), 1},
        {"MPEG-2 AAC LC", Mp4aEntry(Esds(lc(1), 0x67)), 1},
        {"escaped object type and explicit rate",
         Mp4aEntry(Esds(AudioConfig({{31, 5}, {10, 6}, {15, 4}, {44100, 24}, {1, 4}}))), 1},
        // No count in the configuration, or no configuration we know: the entry's own count.
        {"configuration 0", Mp4aEntry(Esds(lc(0))), 2},
        {"reserved configuration", Mp4aEntry(Esds(lc(9))), 2},
        {"not audio", Mp4aEntry(Esds(lc(1), 0x20)), 2},
        {"configuration cut short", Mp4aEntry(Esds(AudioConfig({{31, 5}, {10, 6}, {15, 4}}))), 2},
        {"not an mp4a entry", Mp4aEntry(Esds(lc(1)), "sowt"), 2},
        {"descriptor longer than the atom",
         Mp4aEntry(FullAtom("esds", 0, 0, Bytes().u8(3).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x7F).u16(1).u8(0))), 2},
        {"length of five bytes",
         Mp4aEntry(FullAtom("esds", 0, 0, Bytes().u8(3).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(3).u16(1).u8(0))), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer b(Stsd(c.entry));
        SampleDescriptionAtom stsd(FourCC("soun"));
        ASSERT_EQ(stsd.Read(b.buffer), 0);
        uint32_t channels = 0;
        ASSERT_EQ(stsd.GetNumAudioChannels(&channels), 0);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(movietest::Written(stsd), b.bytes);
    }
    // Cut at every length, the descriptor gives no count and nothing is read past its end.
    const Bytes whole = Esds(lc(1));
    for (size_t cut = 8; cut < whole.size(); ++cut) {
        Bytes esds = Bytes().u32(static_cast<uint32_t>(cut)).cc("esds");
        esds.v.insert(esds.v.end(), whole.v.begin() + 8, whole.v.begin() + static_cast<long>(cut));
        Buffer b(Stsd(Mp4aEntry(esds)));
        SampleDescriptionAtom stsd(FourCC("soun"));
        ASSERT_EQ(stsd.Read(b.buffer), 0) << cut;
        uint32_t channels = 0;
        ASSERT_EQ(stsd.GetNumAudioChannels(&channels), 0);
        EXPECT_EQ(channels, 2u) << cut;
    }
}

TEST(SoundDescription, PrepareForAudioMakesTheWriterEntry) {
    SampleDescriptionAtom stsd(FourCC("soun"));
    ASSERT_EQ(stsd.PrepareForAudio(2, 2, 16, 48000, SoundSampleDescription::kSowt, SoundSampleDescription::kLittleEndian),
              0);
    ASSERT_EQ(stsd.First()->Size(), 82u);
    EXPECT_EQ(stsd.PrepareForAudio(2, 2, 16, 48000, SoundSampleDescription::kSowt, SoundSampleDescription::kLittleEndian),
              kEmpty);
    SoundSampleDescription d;
    EXPECT_EQ(d.PrepareForAudio(2, 2, 16, 48000, static_cast<SoundSampleDescription::SupportedCodecFormats>(FourCC("ima4")),
                                SoundSampleDescription::kLittleEndian),
              1);
    EXPECT_FALSE(d.wave);
    uint16_t endian = 0;
    d.dataFormat = FourCC("lpcm");
    EXPECT_EQ(d.GetAudioEndian(&endian), 0);
    EXPECT_EQ(endian, 1);
    d.dataFormat = FourCC("in24");
    EXPECT_EQ(d.GetAudioEndian(&endian), kAbsent);
    const auto bytes = movietest::Written(stsd);
    Buffer b(Bytes().text(std::string(bytes.begin(), bytes.end())));
    SampleDescriptionAtom back(FourCC("soun"));
    ASSERT_EQ(back.Read(b.buffer), 0);
    ASSERT_EQ(back.GetAudioEndian(&endian), 0);
    EXPECT_EQ(endian, 1);
}

// The writer's entries. Below 65,536 Hz: version 1 with the 16.16 rate, the code chosen and a
// 'wave' naming it with its byte order, as movies have always been written. From 65,536 Hz,
// which 16.16 cannot hold: version 2, linear PCM described by flags, the rate as a double.
TEST(SoundDescription, WriterEntriesByRate) {
    using S = SoundSampleDescription;
    const auto wave = [](const char* format, uint16_t endian) {
        return Atom("wave", Bytes().raw(Atom("frma", Bytes().cc(format))).raw(Atom("enda", Bytes().u16(endian))));
    };
    const auto v1 = [&](const char* format, uint16_t channels, uint16_t sampleSize, uint32_t rate, uint32_t perSample,
                        uint16_t endian) {
        return Entry(format, Bytes().u16(1).u16(0).u32(0).u16(channels).u16(sampleSize).u16(0).u16(0).u32(rate << 16)
                                 .u32(1).u32(perSample).u32(channels * perSample).u32(2).raw(wave(format, endian)));
    };
    const auto v2 = [&](uint32_t channels, double rate, uint32_t bits, uint32_t flags, uint32_t perSample,
                        uint16_t endian) {
        uint64_t rateBits = 0;
        std::memcpy(&rateBits, &rate, 8);
        return Entry("lpcm", Bytes().u16(2).u16(0).u32(0).u16(3).u16(16).u16(0xFFFE).u16(0).u32(0x00010000).u32(72)
                                 .u64(rateBits).u32(channels).u32(0x7F000000).u32(bits).u32(flags)
                                 .u32(channels * perSample).u32(1).raw(wave("lpcm", endian)));
    };
    struct {
        uint16_t channels;
        uint32_t perSample;
        uint16_t bits;
        uint32_t rate;
        S::SupportedCodecFormats format;
        S::Endian endian;
        Bytes expected;
    } const cases[] = {
        {2, 2, 16, 48000, S::kSowt, S::kLittleEndian, v1("sowt", 2, 16, 48000, 2, 1)},
        {2, 2, 16, 44100, S::kTwos, S::kBigEndian, v1("twos", 2, 16, 44100, 2, 2)},
        {6, 3, 24, 48000, S::kIn24, S::kLittleEndian, v1("in24", 6, 24, 48000, 3, 1)},
        {2, 3, 24, 65535, S::kLpcm, S::kBigEndian, v1("lpcm", 2, 24, 65535, 3, 2)},
        {1, 4, 32, 32000, S::kFl32, S::kLittleEndian, v1("fl32", 1, 16, 32000, 4, 1)},
        // Flags: 1 float, 2 big-endian, 4 signed integer, 8 packed.
        {2, 2, 16, 65536, S::kSowt, S::kLittleEndian, v2(2, 65536, 16, 12, 2, 1)},
        {2, 2, 16, 96000, S::kTwos, S::kBigEndian, v2(2, 96000, 16, 14, 2, 2)},
        {6, 3, 24, 192000, S::kIn24, S::kLittleEndian, v2(6, 192000, 24, 12, 3, 1)},
        {2, 3, 24, 96000, S::kLpcm, S::kBigEndian, v2(2, 96000, 24, 14, 3, 2)},
        {2, 4, 32, 192000, S::kFl32, S::kLittleEndian, v2(2, 192000, 32, 9, 4, 1)},
        {1, 3, 20, 96000, S::kLpcm, S::kLittleEndian, v2(1, 96000, 20, 4, 3, 1)},  // not packed: 20 bits in 3 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FourCCText(c.format) + " at " + std::to_string(c.rate));
        SampleDescriptionAtom stsd(FourCC("soun"));
        ASSERT_EQ(stsd.PrepareForAudio(c.channels, c.perSample, c.bits, c.rate, c.format, c.endian), 0);
        const Bytes expected = Stsd(c.expected);
        EXPECT_EQ(movietest::Written(stsd), expected.v);

        // Read back: the rate, the layout of a frame and the byte order.
        Buffer b(expected);
        SampleDescriptionAtom back(FourCC("soun"));
        ASSERT_EQ(back.Read(b.buffer), 0);
        double rate = 0;
        uint32_t channels = 0, frame = 0, perSample = 0;
        uint16_t bits = 0, endian = 0;
        ASSERT_EQ(back.GetAudioSampleRateReal(&rate), 0);
        ASSERT_EQ(back.GetNumAudioChannels(&channels), 0);
        ASSERT_EQ(back.GetAudioFrameSize(&frame), 0);
        ASSERT_EQ(back.GetAudioBytesPerSample(&perSample), 0);
        ASSERT_EQ(back.GetAudioBitsPerSample(&bits), 0);
        ASSERT_EQ(back.GetAudioEndian(&endian), 0);
        // Version 1 'fl32' keeps 16 in its sample size field.
        const bool fl32 = c.format == S::kFl32 && c.rate < 65536;
        EXPECT_EQ(rate, double(c.rate));
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(frame, c.channels * c.perSample);
        EXPECT_EQ(perSample, c.perSample);
        EXPECT_EQ(bits, fl32 ? 16 : c.bits);
        EXPECT_EQ(endian, c.endian);
    }
}

TEST(TimeCodeDescription, ReadsTheReelNameAndWritesItBack) {
    const Bytes name = Atom("name", Bytes().u16(4).u16(0).text("AB12"));
    const Bytes body = Bytes().u32(0).u32(3).u32(30000).u32(1001).u8(30).u8(0);
    Buffer b(Stsd(Entry("tmcd", Bytes().raw(body).raw(name))));
    SampleDescriptionAtom stsd(FourCC("tmcd"));
    ASSERT_EQ(stsd.Read(b.buffer), 0);
    ASSERT_NE(stsd.GetTimeCodeReelName(), nullptr);
    EXPECT_STREQ(stsd.GetTimeCodeReelName(), "AB12");
    uint32_t flags = 0;
    stsd.GetTimeCodeFlags(&flags);
    EXPECT_EQ(flags, 3u);
    EXPECT_EQ(movietest::Written(stsd), b.bytes);

    SampleDescriptionAtom made(FourCC("tmcd"));
    ASSERT_EQ(made.PrepareForTimeCode(600, 20, 30), 0);
    EXPECT_EQ(made.First()->Size(), 34u);
    EXPECT_EQ(made.PrepareForTimeCode(600, 20, 30), kEmpty);
    EXPECT_EQ(made.GetTimeCodeReelName(), nullptr);

    // A 'name' shorter than its own fields is refused.
    Buffer bad(Stsd(Entry("tmcd", Bytes().raw(body).u32(10).cc("name").u16(0))));
    SampleDescriptionAtom refused(FourCC("tmcd"));
    EXPECT_EQ(refused.Read(bad.buffer), kShortData);
}

}  // namespace
