/*
 * Makes movies for the tests in two steps: frames are encoded with chosen GUIDs and numbers, then
 * placed in a file either by the movie writer library or by hand, atom by atom. The hand-built
 * path grows byte vectors from the inside out, each atom wrapping its finished children, and gives
 * back the file with the offset of each frame it placed. A separate search for raw tuple headers
 * then tells tests where tag values lie. Nothing is shared between calls, and the noise generator
 * is seeded anew in each, so equal arguments start from equal pixels.
 */
#include "MovieFixture.h"

#include "codec/QBHDCodec.h"
#include "libs/movie/testing/TestTools.h"
#include "libs/movieio/MovieWriter64.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace qbtest {
namespace {

// The first character goes into the lowest byte, the reverse of an atom type, so that the tag
// reads in order when stored little-endian: "GUID" gives 0x44495547.
constexpr std::uint32_t tupleTag(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// Sizes written into the headers of buildMovie(), whatever the frames' real size; they match the
// defaults of encodeFrames().
constexpr int kWidth = 48, kEyeHeight = 16;

void be16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
void be32(Bytes& b, std::uint32_t v)
{
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}
void be64(Bytes& b, std::uint64_t v)
{
    be32(b, std::uint32_t(v >> 32));
    be32(b, std::uint32_t(v));
}
void zeros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The size field counts its own header, so an empty body gives 8. It has 32 bits, which limits a
// fixture to less than 4 GiB.
Bytes atom(const char* type, const Bytes& body)
{
    Bytes a;
    be32(a, std::uint32_t(body.size() + 8));
    a.insert(a.end(), type, type + 4);
    append(a, body);
    return a;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const auto& p : parts) append(b, p);
    return b;
}

// One version byte and three flag bytes, all zero.
Bytes fullHeader() { return Bytes(4, 0); }

// One 'QBHD' entry in a table of count 1. The fields have fixed widths and order, so a changed
// zeros() count would shift all that follows.
Bytes sampleDescription()
{
    Bytes e;
    zeros(e, 6);
    be16(e, 1);  // data reference
    zeros(e, 16);
    be16(e, kWidth);
    be16(e, kEyeHeight);
    be32(e, 0x00480000);
    be32(e, 0x00480000);
    be32(e, 0);
    be16(e, 1);
    zeros(e, 32);
    be16(e, 24);
    be16(e, 0xFFFF);
    Bytes body = fullHeader();
    be32(body, 1);
    append(body, atom("QBHD", e));
    return atom("stsd", body);
}

Bytes movieHeader(std::uint32_t frames)
{
    Bytes b = fullHeader();
    zeros(b, 8);
    be32(b, 30);      // time scale
    be32(b, frames);  // duration
    be32(b, 0x00010000);
    be16(b, 0x0100);
    zeros(b, 10);
    for (std::uint32_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) be32(b, m);
    zeros(b, 24);
    be32(b, 2);
    return atom("mvhd", b);
}

// Starts with a flags word of its own instead of fullHeader(), since the low flag bits are set
// here.
Bytes trackHeader(std::uint32_t frames)
{
    Bytes b;
    be32(b, 0x0000000F);
    zeros(b, 8);
    be32(b, 1);  // track id
    be32(b, 0);
    be32(b, frames);
    zeros(b, 8);
    be16(b, 0);
    be16(b, 0);
    be16(b, 0);
    be16(b, 0);
    for (std::uint32_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) be32(b, m);
    be32(b, kWidth << 16);
    be32(b, kEyeHeight << 16);
    return atom("tkhd", b);
}

Bytes mediaHeader(std::uint32_t frames)
{
    Bytes b = fullHeader();
    zeros(b, 8);
    be32(b, 30);
    be32(b, frames);
    be16(b, 0);
    be16(b, 0);
    return atom("mdhd", b);
}

Bytes handler(const char* kind, const char* sub)
{
    Bytes b = fullHeader();
    b.insert(b.end(), kind, kind + 4);
    b.insert(b.end(), sub, sub + 4);
    zeros(b, 12);
    b.push_back(0);
    return atom("hdlr", b);
}

}  // namespace

// 17 is odd, so two different seeds differ in each byte, even after wrapping at 256: seed 1 begins
// 18, 47 and seed 2 begins 35, 64.
GUID guidOf(std::uint8_t seed)
{
    GUID g;
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = std::uint8_t(seed * 17 + i * 29 + 1);
    return g;
}

// Any encoder failure ends the loop early and gives back the frames made so far, so callers should
// check the count before they index.
std::vector<Bytes> encodeFrames(const std::vector<GUID>& guids, std::uint32_t firstNumber, bool stereo, int width,
                                int eyeHeight)
{
    std::vector<Bytes> frames;
    QBHD_Encoder* enc = nullptr;
    if (QBHD_OpenEncoder(&enc, nullptr) != 0) return frames;
    // A stereo buffer holds both eyes, one above the other, while the encoder is still told the
    // height of one eye.
    const int height = stereo ? 2 * eyeHeight : eyeHeight;
    const std::uint32_t format = std::uint32_t('2') << 24 | 'v' << 16 | 'u' << 8 | 'y';
    // The generator runs on from frame to frame, so the frames get different pixels, yet each call
    // repeats the same sequence.
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < guids.size(); ++i) {
        QBHD_Metadata* md = nullptr;
        QBHD_MetadataOpen(&md);
        const std::uint32_t number = firstNumber + std::uint32_t(i);
        QBHD_MetadataAdd(md, tupleTag("GUID"), 7, 16, guids[i].data(), 0);
        QBHD_MetadataAdd(md, tupleTag("UFRM"), 2, 4, &number, 0);
        QBHD_MetadataAttach(enc, md);
        QBHD_MetadataClose(md);
        Bytes pixels(std::size_t(width) * 2 * height);
        // Two bytes per pixel: p / 2 % width is the column and p / (2 * width) the row. Large
        // frames get a slope of both plus noise below 24; pure noise would compress badly.
        const bool large = width * eyeHeight > 64 * 64;
        for (std::size_t p = 0; p < pixels.size(); ++p)
            pixels[p] = large ? std::uint8_t(p / 2 % std::size_t(width) / 8 + p / std::size_t(2 * width) / 5 + rng() % 24)
                              : std::uint8_t(rng());
        const void* data = nullptr;
        std::size_t size = 0;
        if (QBHD_PrepareToEncode(enc, width, eyeHeight, format, 0, stereo ? QBHD_FLAG_STEREO : 0, 4) != 0 ||
            QBHD_EncodeSampleInBuffer(enc, pixels.data(), pixels.size(), width * 2) != 0 || QBHD_GetSampleData(enc, &data, &size) != 0)
            break;
        // Copied at once, because the data pointer belongs to the encoder, which is used again for
        // the next frame and closed at the end.
        frames.emplace_back(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    }
    QBHD_CloseEncoder(enc);
    return frames;
}

bool writeWithMovieWriter64(const std::string& path, const std::vector<Bytes>& frames, int width, int eyeHeight)
{
    CQuickTimeVideoWriter* w = nullptr;
    if (QTVFileCreate(&w, path.c_str(), width, eyeHeight, 30000, 1001, kQBQTFormatQBHD, 0, width, 1, 1, 48000, 4,
                      0x6C70636D, 2, 16, nullptr, 0) != kQTVSuccess)
        return false;
    bool ok = true;
    // After a first failed write the remaining frames are skipped, but the writer is still closed
    // below.
    for (const auto& f : frames) ok = ok && QTVWriteVideoSample(w, f.data(), std::uint32_t(f.size())) == kQTVSuccess;
    return QTVFileClose(w) == kQTVSuccess && ok;
}

// Chunk counts should add up to the number of frames: with fewer, the leftover frames are listed
// in 'stsz' but never placed, and with more, 'stsc' promises samples that do not exist. A uniform
// size needs at least one frame.
Built buildMovie(const std::vector<Bytes>& frames, const Layout& layout)
{
    std::vector<std::uint32_t> perChunk = layout.samplesPerChunk;
    if (perChunk.empty()) perChunk.push_back(std::uint32_t(frames.size()));
    const std::uint32_t n = std::uint32_t(frames.size());

    // Media data: chunk after chunk, the gap bytes between them.
    Bytes media;
    std::vector<std::uint64_t> chunkAt, frameAt;  // relative to the media payload
    std::size_t next = 0;
    for (std::uint32_t count : perChunk) {
        chunkAt.push_back(media.size());
        for (std::uint32_t s = 0; s < count && next < frames.size(); ++s) {
            frameAt.push_back(media.size());
            append(media, frames[next++]);
        }
        // The gap also follows the last chunk, and it belongs to the 'mdat' payload, so the range
        // check alone would not catch a write into it.
        media.insert(media.end(), layout.gap.begin(), layout.gap.end());
    }

    // Builds the whole 'moov' for a given payload start; the chunk offsets are the one part that
    // depends on it.
    auto tables = [&](std::uint64_t mediaStart) {
        Bytes stts = fullHeader();
        be32(stts, 1);
        be32(stts, n);
        be32(stts, 1);
        Bytes stsc = fullHeader();
        Bytes runs;
        std::uint32_t entries = 0;
        // A new entry is written just where the count changes. Chunks of {2, 2, 3} give two
        // entries: from chunk 1 two samples each, from chunk 3 three.
        for (std::size_t c = 0; c < perChunk.size(); ++c)
            if (c == 0 || perChunk[c] != perChunk[c - 1]) {
                be32(runs, std::uint32_t(c + 1));
                be32(runs, perChunk[c]);
                be32(runs, 1);
                ++entries;
            }
        be32(stsc, entries);
        append(stsc, runs);
        Bytes stsz = fullHeader();
        // A size other than 0 here stands for all samples, and then the list of single sizes is
        // left out.
        be32(stsz, layout.uniformSize ? std::uint32_t(frames[0].size()) : 0);
        be32(stsz, n);
        if (!layout.uniformSize)
            for (const auto& f : frames) be32(stsz, std::uint32_t(f.size()));
        Bytes stco = fullHeader();
        be32(stco, std::uint32_t(chunkAt.size()));
        for (std::uint64_t c : chunkAt) layout.co64 ? be64(stco, mediaStart + c) : be32(stco, std::uint32_t(mediaStart + c));
        const Bytes offsets = atom(layout.co64 ? "co64" : "stco", stco);
        Bytes stbl = sampleDescription();
        if (layout.tablesFirst)
            stbl = concat({stbl, atom("stts", stts), atom("stsc", stsc), atom("stsz", stsz), offsets});
        else
            stbl = concat({stbl, atom("stsz", stsz), atom("stsc", stsc), offsets, atom("stts", stts)});
        Bytes dref = fullHeader();
        be32(dref, 1);
        append(dref, atom("url ", {0, 0, 0, 1}));
        Bytes vmhd = {0, 0, 0, 1};
        zeros(vmhd, 8);
        const Bytes minf = atom("minf", concat({atom("vmhd", vmhd), handler("dhlr", "url "),
                                                atom("dinf", atom("dref", dref)), atom("stbl", stbl)}));
        const Bytes mdia = atom("mdia", concat({mediaHeader(n), handler("mhlr", "vide"), minf}));
        return atom("moov", concat({movieHeader(n), atom("trak", concat({trackHeader(n), mdia}))}));
    };

    Bytes ftypBody = {'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '};
    const Bytes ftyp = atom("ftyp", ftypBody);
    const Bytes wide = layout.wide ? Bytes{0, 0, 0, 8, 'w', 'i', 'd', 'e'} : Bytes{};
    Built built;
    std::uint64_t mediaStart = 0;
    if (layout.moovFirst) {
        // The tables' size does not depend on the offsets' values, so one pass sizes them.
        const std::size_t moovSize = tables(0).size();
        // The last 8 bytes are the 'mdat' header, so mediaStart points at the first payload byte.
        mediaStart = ftyp.size() + moovSize + wide.size() + 8;
        built.file = concat({ftyp, tables(mediaStart), wide, atom("mdat", media)});
    } else {
        mediaStart = ftyp.size() + wide.size() + 8;
        built.file = concat({ftyp, wide, atom("mdat", media), tables(mediaStart)});
    }
    for (std::uint64_t f : frameAt) built.offsets.push_back(mediaStart + f);
    return built;
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The header is the four tag letters, the value size, two zero bytes and a type letter. The result
// points 8 bytes on, at the value. Picture bytes that happen to look like a header are found too.
std::vector<std::size_t> tupleValues(const Bytes& bytes, const char* tag)
{
    const bool guid = std::strcmp(tag, "GUID") == 0;
    const std::uint8_t header[8] = {std::uint8_t(tag[0]), std::uint8_t(tag[1]), std::uint8_t(tag[2]),
                                    std::uint8_t(tag[3]), std::uint8_t(guid ? 16 : 4), 0, 0,
                                    std::uint8_t(guid ? 'G' : 'L')};
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, header, 8) == 0) found.push_back(i + 8);
    return found;
}

std::string probePackets(const std::string& path)
{
    return run("ffprobe -v error -show_packets -of compact '" + path + "' 2>&1");
}

}  // namespace qbtest
