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

// Wraps a body in the 16 bytes shared by sample entries: size, format, six reserved bytes and a
// data reference index of 1. A 20-byte body therefore gives an entry of 36 bytes.
Bytes Entry(const char* format, const Bytes& body) {
    Bytes e;
    e.u32(static_cast<uint32_t>(16 + body.size())).cc(format).zeros(6).u16(1).raw(body);
    return e;
}

// The fixed video fields, 70 bytes, which with the shared 16 make an 86-byte entry. The picture is
// 64 by 48 at 72 dpi (0x480000 in 16.16). Tests append extension atoms directly to the result.
Bytes VideoFields() {
    Bytes b;
    b.u16(0).u16(0).cc("FFMP").u32(0).u32(0x200).u16(64).u16(48).u32(0x480000).u32(0x480000).u32(0).u16(1);
    // The compressor name fills 32 bytes: a length byte of 4, the four letters and 27 zeros. Depth
    // 24 and colour table id 0xFFFF follow.
    b.u8(4).text("abcd").zeros(27).u16(24).u16(0xFFFF);
    return b;
}

// Declares exactly one entry; tests that need a wrong count build the atom themselves.
Bytes Stsd(const Bytes& entry) { return FullAtom("stsd", 0, 0, Bytes().u32(1).raw(entry)); }

TEST(VideoDescription, ParsesExactExtensionsAndKeepsEverythingElse) {
    const Bytes pasp = Atom("pasp", Bytes().u32(4).u32(3));
    const Bytes nclx = Atom("colr", Bytes().cc("nclx").u16(1).u16(1).u16(1).u8(0x80));  // 19 bytes
    const Bytes avcc = Atom("avcC", Bytes().u8(1).u8(0x64).u8(0).u8(0x1e));
    const Bytes uuid = Atom("uuid", Bytes().zeros(16));
    // The extensions go in as uuid, pasp, colr, avcC, an order unlike the one expected on output,
    // so the comparison below shows the reordering.
    Buffer b(Stsd(Entry("avc1", VideoFields().raw(uuid).raw(pasp).raw(nclx).raw(avcc))));
    SampleDescriptionAtom stsd(FourCC("vide"));
    ASSERT_EQ(stsd.Read(b.buffer), 0);
    // The cursor must end on the last byte of the table, since whatever reads next continues from
    // there.
    EXPECT_EQ(b.buffer.Cursor(), b.buffer.Length());
    uint32_t h = 0, v = 0;
    stsd.GetPixelAspectRatio(&h, &v);
    EXPECT_EQ(h, 4u);
    EXPECT_EQ(v, 3u);
    uint16_t p = 0, t = 0, m = 0;
    stsd.GetColorMatrix(&p, &t, &m);  // 'nclx' is kept as read, not taken for 'nclc'
    EXPECT_EQ(p, 1);
    uint64_t size = 0;
    // A null destination asks for the size alone, which is the payload's 4 bytes without the
    // 8-byte header.
    ASSERT_EQ(stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), nullptr, 0, &size), 0);
    EXPECT_EQ(size, 4u);
    uint8_t small[2];
    // Two bytes cannot hold the four of the payload, so the call fails rather than copying a part.
    EXPECT_EQ(stsd.GetVideoSampleDescriptionExtension(FourCC("avcC"), small, 2, &size), 1);
    // 'pasp' was parsed into an atom of its own, so a lookup among the kept extensions does not
    // find it.
    EXPECT_EQ(stsd.GetVideoSampleDescriptionExtension(FourCC("pasp"), nullptr, 0, &size), 1);

    // Written back: parsed extensions first, then kept atoms by type ('avcC' < 'colr' < 'uuid'),
    // then the terminator.
    const auto written = movietest::Written(stsd);
    // Size() has to predict the output exactly, because enclosing atoms and buffers are sized from
    // it.
    ASSERT_EQ(written.size(), stsd.Size());
    // The result is four bytes longer than what was read, as the input had no zero terminator.
    const Bytes expected =
        Stsd(Entry("avc1", VideoFields().raw(pasp).raw(avcc).raw(nclx).raw(uuid).u32(0)));
    EXPECT_EQ(written, expected.v);
    std::string text;
    stsd.Cat(&text, 0);
    // The line break right after the name shows that the length byte was honoured and the padding
    // zeros were left out.
    EXPECT_NE(text.find("CompressorName: abcd\n"), std::string::npos);
    EXPECT_NE(text.find("***** PixelAspectAtom Begin"), std::string::npos);
}

TEST(VideoDescription, EntriesBelowTheirFieldsOrPastTheTableAreRefused) {
    // In turn: an entry size of 8, below the 86 bytes of fixed fields; a size of 400, beyond the
    // table; and a valid entry followed by an extension of size 3, less than its own header.
    for (const Bytes& entry : {Bytes().u32(8).cc("avc1").zeros(86), Bytes().u32(400).cc("avc1").zeros(86),
                               Entry("avc1", VideoFields().u32(3).cc("pasp"))}) {
        Buffer b(Stsd(entry));
        SampleDescriptionAtom stsd(FourCC("vide"));
        EXPECT_EQ(stsd.Read(b.buffer), kShortData);
        // A refused read puts the cursor back where it began, so the caller does not continue from
        // the middle of a broken table.
        EXPECT_EQ(b.buffer.Cursor(), 0);
    }
    // The count claims 0x10000000 entries while there is data for one.
    Buffer many(FullAtom("stsd", 0, 0, Bytes().u32(0x10000000).raw(Entry("avc1", VideoFields()))));
    SampleDescriptionAtom stsd(FourCC("vide"));
    EXPECT_EQ(stsd.Read(many.buffer), kShortData);
    Buffer text(Stsd(Entry("avc1", VideoFields())));
    // The entry is the valid video one; the media type given to the constructor is what makes the
    // read fail.
    SampleDescriptionAtom other(FourCC("text"));
    EXPECT_EQ(other.Read(text.buffer), kShortData);
}

// The 20 bytes common to sound entries, here version 0 with 2 channels of 16 bits. The rate is
// 16.16 fixed point, and 48000 << 16 still fits in 32 bits.
Bytes SoundV0() { return Bytes().u16(0).u16(0).u32(0).u16(2).u16(16).u16(0).u16(0).u32(48000u << 16); }

TEST(SoundDescription, VersionsZeroOneAndTwoRoundTrip) {
    // Version 0, 36 bytes.
    {
        Buffer b(Stsd(Entry("sowt", SoundV0())));
        SampleDescriptionAtom stsd(FourCC("soun"));
        ASSERT_EQ(stsd.Read(b.buffer), 0);
        uint32_t frame = 0;
        ASSERT_EQ(stsd.GetAudioFrameSize(&frame), 0);  // uncompressed: from the layout
        // Two channels of 16 bits make 2 × 2 = 4 bytes.
        EXPECT_EQ(frame, 4u);
        EXPECT_EQ(movietest::Written(stsd), b.bytes);
    }
    // Version 2: the real rate, channel count and bits per channel.
    {
        Bytes v2;
        // In version 2 the old fields hold fixed placeholders (16 bits, a rate of 1.0), so a
        // reader that trusted them would report wrong values. The 72 is the structure's size: 16
        // shared bytes, 20 common ones and 36 of version 2.
        v2.u16(2).u16(0).u32(0).u16(3).u16(16).u16(0xFFFE).u16(0).u32(0x00010000).u32(72);
        double rate = 96000.0;
        uint64_t bits = 0;
        std::memcpy(&bits, &rate, 8);
        // The real rate, 3 channels, a constant, 24 bits, format flags, 9 bytes per packet and 1
        // frame per packet. Nine is 3 channels of 3 bytes.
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
        // Exact equality is right here: 96000 is representable as a double and is copied bit for
        // bit, not computed.
        EXPECT_EQ(real, 96000.0);
        uint32_t fixed = 0;
        EXPECT_EQ(stsd.GetAudioSampleRate(&fixed), kAbsent);  // 96 kHz does not fit 16.16
        EXPECT_EQ(movietest::Written(stsd), b.bytes);
    }
    // A 'wave' whose second child has a size of 0 fails the whole description.
    {
        const Bytes wave = Atom("wave", Bytes().raw(Atom("frma", Bytes().cc("in24"))).u32(0).cc("enda").u16(1));
        Buffer b(Stsd(Entry("in24", SoundV0().u32(1).u32(3).u32(6).u32(3).raw(wave))));
        SampleDescriptionAtom stsd(FourCC("soun"));
        EXPECT_EQ(stsd.Read(b.buffer), kShortData);
    }
}

TEST(SoundDescription, OnlyEndaOneIsLittleEndianAndTheFieldIsWrittenBackAsRead) {
    // We write 1 and 2; other writers put 0 for big-endian.
    for (const char* format : {"in24", "lpcm", "in32"}) {
        // 0x100 is a 1 with its bytes swapped, and 0xFFFF is non-zero in both bytes, so neither a
        // swapped read nor a plain truth test of the field would pass.
        for (uint16_t enda : {0, 1, 2, 0x100, 0xFFFF}) {
            SCOPED_TRACE(std::string(format) + " enda " + std::to_string(enda));
            const Bytes wave = Atom("wave", Bytes().raw(Atom("frma", Bytes().cc(format))).raw(
                                                Atom("enda", Bytes().u16(enda))));
            // Version 1 adds four fields to the common 20 bytes: 1 sample per packet, 3 bytes per
            // packet, 6 per frame (2 channels of 3) and 3 per sample. The layout is the same for
            // each format in the loop, as the endian field is what varies.
            const Bytes v1 = Bytes().u16(1).u16(0).u32(0).u16(2).u16(24).u16(0).u16(0).u32(48000u << 16).u32(1).u32(
                3).u32(6).u32(3);
            Buffer b(Stsd(Entry(format, Bytes().raw(v1).raw(wave))));
            SampleDescriptionAtom stsd(FourCC("soun"));
            ASSERT_EQ(stsd.Read(b.buffer), 0);
            uint16_t endian = 0;
            ASSERT_EQ(stsd.GetAudioEndian(&endian), 0);
            EXPECT_EQ(endian, enda == 1 ? SoundSampleDescription::kLittleEndian : SoundSampleDescription::kBigEndian);
            // The unusual values must survive a rewrite, so the field cannot be normalised to 1 or
            // 2 when parsed.
            EXPECT_EQ(movietest::Written(stsd), b.bytes);
        }
    }
}

// An MPEG-4 descriptor: tag, length (in the four-byte form when `longLength`), body.
Bytes Descriptor(uint8_t tag, const Bytes& body, bool longLength = false) {
    Bytes d;
    d.u8(tag);
    // Each 0x80 says that another length byte follows and adds seven zero bits, so 80 80 80 05
    // still means 5.
    if (longLength) d.u8(0x80).u8(0x80).u8(0x80);
    // The last length byte must have its high bit clear, which limits a body to 127 bytes.
    return d.u8(static_cast<uint8_t>(body.size())).raw(body);
}

// An AudioSpecificConfig from (value, bits) fields, padded to whole bytes.
Bytes AudioConfig(std::initializer_list<std::pair<uint32_t, int>> fields) {
    // Fields are laid end to end, highest bit first. {2,5}, {4,4}, {1,4} gives 00010 0100 0001, 13
    // bits, which pad to the bytes 0x12 0x08.
    std::vector<bool> bits;
    for (auto [value, n] : fields)
        for (int i = n - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
    Bytes b;
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        // The index test comes before the access, so positions after the last field supply zeros
        // and are not read from the vector.
        for (size_t j = 0; j < 8; ++j) byte = static_cast<uint8_t>(byte << 1 | (i + j < bits.size() && bits[i + j]));
        b.u8(byte);
    }
    return b;
}

// An 'esds' atom around an AudioSpecificConfig, as muxers write it.
Bytes Esds(const Bytes& config, uint8_t objectType = 0x40, uint8_t esFlags = 0, bool longLengths = true) {
    // The flags announce optional fields in a fixed order: a 16-bit stream id, a counted URL
    // string and a second 16-bit id. A parser has to step over exactly those present to reach the
    // decoder descriptor.
    Bytes es = Bytes().u16(1).u8(esFlags);
    if (esFlags & 0x80) es.u16(7);
    if (esFlags & 0x40) es.u8(3).text("abc");
    if (esFlags & 0x20) es.u16(9);
    // Thirteen bytes come before the nested configuration: object type, stream type (0x15 is
    // audio), a 24-bit buffer size and two bit rates.
    const Bytes decoder = Bytes().u8(objectType).u8(0x15).u8(0).u16(0).u32(128000).u32(128000).raw(
        Descriptor(5, config, longLengths));
    es.raw(Descriptor(4, decoder, longLengths)).raw(Descriptor(6, Bytes().u8(2), longLengths));
    // Nested descriptors are built from the inside out, so each length covers its finished body. A
    // 2-byte configuration with long lengths gives an atom of 51 bytes.
    return FullAtom("esds", 0, 0, Descriptor(3, es, longLengths));
}

// A version-0 sound entry with the template channel count 2 and `esds`.
Bytes Mp4aEntry(const Bytes& esds, const char* format = "mp4a") {
    // The channel count of 2 is what a test sees when the configuration is not used, so any other
    // result must come from the configuration.
    return Entry(format, Bytes().u16(0).u16(0).u32(0).u16(2).u16(16).u16(0).u16(0).u32(44100u << 16).raw(esds));
}

TEST(SoundDescription, Mp4aChannelsComeFromTheAudioConfiguration) {
    // AAC LC (2) at 44.1 kHz (index 4) with a channel configuration.
    const auto lc = [](uint32_t channels) { return AudioConfig({{2, 5}, {4, 4}, {channels, 4}}); };
    // Configurations 1 to 6 stand for that many channels, while 7 stands for 8. An object type of
    // 31 is an escape: six more bits are added to 32, so 10 means 42. Rate index 15 is followed by
    // the rate itself in 24 bits.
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
        // A descriptor that cannot be understood does not fail the table; the read succeeds and
        // the entry's own count is used.
        ASSERT_EQ(stsd.Read(b.buffer), 0);
        uint32_t channels = 0;
        ASSERT_EQ(stsd.GetNumAudioChannels(&channels), 0);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(movietest::Written(stsd), b.bytes);
    }
    // Cut at every length, the descriptor gives no count and nothing is read past its end.
    const Bytes whole = Esds(lc(1));
    // The cut counts the whole atom, so 8 leaves a bare header with no payload. Even a cut that
    // spares the configuration gives 2, because the outer descriptor's length then runs past the
    // atom.
    for (size_t cut = 8; cut < whole.size(); ++cut) {
        // The header is rebuilt with the shortened size, which keeps the atom itself consistent
        // and limits the damage to the descriptor inside.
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
    // A table that already has an entry refuses to be prepared again, so the first one is not
    // replaced.
    EXPECT_EQ(stsd.PrepareForAudio(2, 2, 16, 48000, SoundSampleDescription::kSowt, SoundSampleDescription::kLittleEndian),
              kEmpty);
    SoundSampleDescription d;
    // The cast forces in a format that is not supported; the refusal must come before a 'wave' is
    // attached.
    EXPECT_EQ(d.PrepareForAudio(2, 2, 16, 48000, static_cast<SoundSampleDescription::SupportedCodecFormats>(FourCC("ima4")),
                                SoundSampleDescription::kLittleEndian),
              1);
    EXPECT_FALSE(d.wave);
    uint16_t endian = 0;
    // With no 'wave' to consult, the answer depends on the format alone: 'lpcm' counts as
    // little-endian, whereas 'in24' has no default and reports the value as absent.
    d.dataFormat = FourCC("lpcm");
    EXPECT_EQ(d.GetAudioEndian(&endian), 0);
    EXPECT_EQ(endian, 1);
    d.dataFormat = FourCC("in24");
    EXPECT_EQ(d.GetAudioEndian(&endian), kAbsent);
    const auto bytes = movietest::Written(stsd);
    // Building the string from a range keeps the zero bytes, where a C string would stop at the
    // first one.
    Buffer b(Bytes().text(std::string(bytes.begin(), bytes.end())));
    SampleDescriptionAtom back(FourCC("soun"));
    ASSERT_EQ(back.Read(b.buffer), 0);
    ASSERT_EQ(back.GetAudioEndian(&endian), 0);
    EXPECT_EQ(endian, 1);
}

TEST(TimeCodeDescription, ReadsTheReelNameAndWritesItBack) {
    const Bytes name = Atom("name", Bytes().u16(4).u16(0).text("AB12"));
    // Eighteen bytes: a reserved word, flags 3, time scale 30000, frame duration 1001, 30 frames
    // per second and a padding byte. 30000 / 1001 is about 29.97.
    const Bytes body = Bytes().u32(0).u32(3).u32(30000).u32(1001).u8(30).u8(0);
    Buffer b(Stsd(Entry("tmcd", Bytes().raw(body).raw(name))));
    SampleDescriptionAtom stsd(FourCC("tmcd"));
    ASSERT_EQ(stsd.Read(b.buffer), 0);
    ASSERT_NE(stsd.GetTimeCodeReelName(), nullptr);
    // The name in the file has a length but no terminator, so the reader has to supply one for
    // this comparison to work.
    EXPECT_STREQ(stsd.GetTimeCodeReelName(), "AB12");
    uint32_t flags = 0;
    stsd.GetTimeCodeFlags(&flags);
    EXPECT_EQ(flags, 3u);
    EXPECT_EQ(movietest::Written(stsd), b.bytes);

    SampleDescriptionAtom made(FourCC("tmcd"));
    ASSERT_EQ(made.PrepareForTimeCode(600, 20, 30), 0);
    // The 16 shared bytes plus the 18 of the time code fields, with no 'name' atom. The arguments
    // agree with each other: 600 / 20 = 30 frames per second.
    EXPECT_EQ(made.First()->Size(), 34u);
    EXPECT_EQ(made.PrepareForTimeCode(600, 20, 30), kEmpty);
    EXPECT_EQ(made.GetTimeCodeReelName(), nullptr);

    // A 'name' shorter than its own fields is refused.
    Buffer bad(Stsd(Entry("tmcd", Bytes().raw(body).u32(10).cc("name").u16(0))));
    SampleDescriptionAtom refused(FourCC("tmcd"));
    EXPECT_EQ(refused.Read(bad.buffer), kShortData);
}

}  // namespace
