/*
 * Turns a card movie into the bytes of one 'moov' atom and parses such bytes back into a card
 * movie. Writing first gathers a TrackPlan for the video and for each sound track that has blocks,
 * then serialises the plans through Out, whose begin and end calls bracket nested atoms. Reading
 * splits the bytes into Atom ranges level by level, rebuilds the chunks from the sample tables and
 * expands them into video samples or sound blocks. Files are held as indexes into the movie's file
 * list, while the atoms use 1-based numbers local to a track. The two halves share the alias and
 * image description layouts, so a change to one must be matched in the other.
 */
#include "libs/sources/mxf/MxfReferenceMovie.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>

#include "libs/runtime/FourCC.h"

namespace qb::sources {

using qb::runtime::fourCC;
using qb::runtime::FourCC;

namespace {

// Counts the 8 bytes of size and type at the front. The reader's offsets start after those, so it
// subtracts 8 from this.
constexpr std::size_t kImageDescriptionSize = 86;
// The tagged extras, among them the path, start at this offset in an alias record. Writer and
// reader both depend on it.
constexpr std::size_t kAliasFixedSize = 150;

// --- writing

struct Out {
    // Grows with each append and may move in memory, so positions in it are kept as offsets, not
    // pointers.
    qb::Data bytes;
    void u8(std::uint8_t v) { bytes.push_back(v); }
    // Numbers go out high byte first, as QuickTime data requires. The wider writers are built on
    // this one: u32(0x01020304) appends 01 02 03 04.
    void u16(std::uint16_t v) { u8(std::uint8_t(v >> 8)), u8(std::uint8_t(v)); }
    void u32(std::uint32_t v) { u16(std::uint16_t(v >> 16)), u16(std::uint16_t(v)); }
    void u64(std::uint64_t v) { u32(std::uint32_t(v >> 32)), u32(std::uint32_t(v)); }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // An atom whose size is patched by end(); full atoms carry version and flags.
    std::size_t begin(const char* type, int version = -1, std::uint32_t flags = 0) {
        // The returned offset is the atom's start and must be given back to end(). `type` has to
        // hold at least four characters, since exactly four are copied.
        const std::size_t at = bytes.size();
        u32(0);
        raw(type, 4);
        // Version and flags share one word: version 1 with flags 7 becomes 0x01000007. The default
        // of -1 leaves the word out, for plain containers such as 'trak'.
        if (version >= 0) u32(std::uint32_t(version) << 24 | (flags & 0xFFFFFF));
        return at;
    }
    void end(std::size_t at) {
        // The size counts the atom's own header and whatever was appended since begin(), so an
        // inner atom must be complete before its parent is ended. Bytes added later would fall
        // outside the atom.
        const std::uint32_t size = std::uint32_t(bytes.size() - at);
        for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(size >> (24 - 8 * i));
    }
    void matrix() {
        // The identity matrix. The first two columns are 16.16 fixed point, where 1.0 is
        // 0x00010000; the last column is 2.30, where 1.0 is 0x40000000.
        for (std::uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) u32(v);
    }
};

// A Mac alias record naming `path` by its absolute path only.
qb::Data aliasRecord(const std::string& path) {
    Out r;
    r.zeros(kAliasFixedSize);
    r.bytes[7] = 2;  // version
    // The name field has one length byte and room for 63 characters, so a longer file name is cut
    // here. The full name survives in the path extra, which is what aliasPath reads.
    const std::string name = std::filesystem::path(path).filename().string().substr(0, 63);
    r.bytes[50] = std::uint8_t(name.size());
    std::memcpy(r.bytes.data() + 51, name.data(), name.size());
    // No relative levels: the absolute path is the reference.
    r.bytes[130] = r.bytes[131] = r.bytes[132] = r.bytes[133] = 0xFF;
    // An extra is a type, a length and its bytes, padded to an even count. The length holds the
    // unpadded size, so the reader must add the padding itself when it steps on.
    r.u16(2);
    r.u16(std::uint16_t(path.size()));
    r.raw(path.data(), path.size());
    if (path.size() % 2) r.u8(0);
    // Type 0xFFFF with length 0 ends the extras, and aliasPath stops its walk there.
    r.u16(0xFFFF);
    r.u16(0);
    // Known only once the path is in. A path of 9 bytes gives 150 + 4 + 9 + 1 + 4 = 168, stored as
    // 00 A8 in bytes 4 and 5.
    const std::uint16_t size = std::uint16_t(r.bytes.size());
    r.bytes[4] = std::uint8_t(size >> 8), r.bytes[5] = std::uint8_t(size);
    return r.bytes;
}

// What writeTrack needs for one track, collected before any byte is written because counts and
// durations come ahead of the tables. `files` and `descriptions` grow together in descriptionFor,
// so entry i of one belongs to entry i of the other. Entry i is numbered i + 1 in the atoms.
struct TrackPlan {
    bool video = false;
    std::uint32_t timeScale = 0;
    std::uint64_t duration = 0;        // in the track's time scale
    std::uint64_t movieDuration = 0;   // in the movie's
    std::vector<std::uint32_t> files;  // movie file index per data reference
    std::vector<qb::Data> descriptions;
    // Chunks: offset, samples, description (1-based).
    struct Chunk {
        std::uint64_t offset;
        std::uint32_t samples;
        std::uint32_t description;
    };
    std::vector<Chunk> chunks;
    std::vector<std::uint32_t> sizes;  // video: per sample
    // Zero means the sizes differ and `sizes` holds one entry per sample; otherwise `sizes` stays
    // empty.
    std::uint32_t constantSize = 0;    // sound: bytes per sample
    std::uint64_t sampleCount = 0;
    std::uint32_t sampleDuration = 1;
    std::vector<std::int32_t> displayOffsets;  // video, empty when all are 0
    // An empty list is not the same as no list: it says that no sample is a sync sample, while a
    // missing list says that they all are.
    std::optional<std::vector<std::uint32_t>> syncSamples;  // video, none when all are sync
    std::uint32_t width = 0, height = 0;
};

// Gives the 1-based description number for a file, adding the file and its description on first
// use. With files 5, 5, 8 the calls return 1, 1, 2. A known file returns its earlier number and
// `description` is not looked at again. `description` must be at least 16 bytes long.
std::uint32_t descriptionFor(TrackPlan& t, std::uint32_t file, const qb::Data& description) {
    const auto it = std::find(t.files.begin(), t.files.end(), file);
    if (it != t.files.end()) return std::uint32_t(it - t.files.begin()) + 1;
    t.files.push_back(file);
    qb::Data d = description;
    const std::uint16_t index = std::uint16_t(t.files.size());
    // Bytes 14 and 15 of a sample description name its data reference. The copy is patched, so the
    // caller's template can serve the next file unchanged.
    d[14] = std::uint8_t(index >> 8), d[15] = std::uint8_t(index);
    t.descriptions.push_back(std::move(d));
    return index;
}

void writeTrack(Out& o, const TrackPlan& t, const MxfCardMovie& movie, std::uint32_t id) {
    const std::size_t trak = o.begin("trak");
    // Version 1 has 64-bit times and durations. Flags 7 mark the track as enabled and used in
    // movie and preview.
    const std::size_t tkhd = o.begin("tkhd", 1, 0x7);
    // This duration is in the movie's time scale, unlike the one in 'mdhd' below, which is in the
    // track's own.
    o.u64(0), o.u64(0), o.u32(id), o.u32(0), o.u64(t.movieDuration), o.zeros(8);
    // The third value is the volume in 8.8 fixed point: 0x0100 is full volume for sound, and a
    // video track has none.
    o.u16(0), o.u16(0), o.u16(t.video ? 0 : 0x0100), o.u16(0);
    o.matrix();
    // Sizes are 16.16 fixed point, so 1920 is written as 0x07800000. A sound track leaves both at
    // 0.
    o.u32(t.width << 16), o.u32(t.height << 16);
    o.end(tkhd);
    const std::size_t mdia = o.begin("mdia");
    const std::size_t mdhd = o.begin("mdhd", 1);
    o.u64(0), o.u64(0), o.u32(t.timeScale), o.u64(t.duration), o.u16(0), o.u16(0);
    o.end(mdhd);
    const std::size_t hdlr = o.begin("hdlr", 0);
    // The last byte is an empty component name, stored as a length of 0.
    o.raw("mhlr", 4), o.raw(t.video ? "vide" : "soun", 4), o.zeros(12), o.u8(0);
    o.end(hdlr);
    const std::size_t minf = o.begin("minf");
    if (t.video) {
        const std::size_t vmhd = o.begin("vmhd", 0, 1);
        o.u16(0x40), o.zeros(6);
        o.end(vmhd);
    } else {
        const std::size_t smhd = o.begin("smhd", 0);
        o.zeros(4);
        o.end(smhd);
    }
    // A second 'hdlr', inside 'minf', names the handler that finds the data. 'alis' matches the
    // type of the references written below.
    const std::size_t dhlr = o.begin("hdlr", 0);
    o.raw("dhlr", 4), o.raw("alis", 4), o.zeros(12), o.u8(0);
    o.end(dhlr);
    const std::size_t dinf = o.begin("dinf");
    const std::size_t dref = o.begin("dref", 0);
    o.u32(std::uint32_t(t.files.size()));
    // The order matters: the position in this list is the number that descriptionFor wrote into
    // bytes 14 and 15 of the descriptions.
    for (std::uint32_t f : t.files) {
        const std::size_t alis = o.begin("alis", 0, 0);  // flags 0: the data is in another file
        const qb::Data record = aliasRecord(movie.files[f].string());
        o.raw(record.data(), record.size());
        o.end(alis);
    }
    o.end(dref);
    o.end(dinf);

    const std::size_t stbl = o.begin("stbl");
    const std::size_t stsd = o.begin("stsd", 0);
    o.u32(std::uint32_t(t.descriptions.size()));
    // The descriptions are complete atoms with their size in front, so they are appended as they
    // are.
    for (const qb::Data& d : t.descriptions) o.raw(d.data(), d.size());
    o.end(stsd);
    const std::size_t stts = o.begin("stts", 0);
    // One run covers the track, since each sample lasts equally long.
    o.u32(1), o.u32(std::uint32_t(t.sampleCount)), o.u32(t.sampleDuration);
    o.end(stts);
    if (!t.displayOffsets.empty()) {
        const std::size_t ctts = o.begin("ctts", 0);
        std::vector<std::pair<std::uint32_t, std::int32_t>> runs;
        // Equal neighbours collapse into runs: offsets 0, 0, 2, 2, 2 become (2, 0) and (3, 2).
        for (std::int32_t v : t.displayOffsets)
            if (!runs.empty() && runs.back().second == v) ++runs.back().first;
            else runs.emplace_back(1, v);
        o.u32(std::uint32_t(runs.size()));
        // A negative offset goes out as its 32-bit pattern, which the reader casts back to a
        // signed value.
        for (const auto& [count, v] : runs) o.u32(count), o.u32(std::uint32_t(v));
        o.end(ctts);
    }
    if (t.syncSamples) {
        const std::size_t stss = o.begin("stss", 0);
        o.u32(std::uint32_t(t.syncSamples->size()));
        for (std::uint32_t s : *t.syncSamples) o.u32(s);
        o.end(stss);
    }
    const std::size_t stsc = o.begin("stsc", 0);
    std::vector<std::array<std::uint32_t, 3>> runs;
    // A run starts where the samples per chunk or the description changes and holds until the next
    // run's first chunk. Three one-sample chunks with descriptions 1, 1, 2 give the runs (1, 1, 1)
    // and (3, 1, 2).
    for (std::size_t i = 0; i < t.chunks.size(); ++i)
        if (runs.empty() || runs.back()[1] != t.chunks[i].samples || runs.back()[2] != t.chunks[i].description)
            runs.push_back({std::uint32_t(i + 1), t.chunks[i].samples, t.chunks[i].description});
    o.u32(std::uint32_t(runs.size()));
    for (const auto& r : runs) o.u32(r[0]), o.u32(r[1]), o.u32(r[2]);
    o.end(stsc);
    const std::size_t stsz = o.begin("stsz", 0);
    o.u32(t.constantSize), o.u32(std::uint32_t(t.sampleCount));
    // A constant size stands for the whole table, so sound writes no entries here.
    if (t.constantSize == 0)
        for (std::uint32_t s : t.sizes) o.u32(s);
    o.end(stsz);
    // The 64-bit table is used whatever the offsets are, since a 32-bit one could not reach past 4
    // GB in a file.
    const std::size_t co64 = o.begin("co64", 0);
    o.u32(std::uint32_t(t.chunks.size()));
    for (const auto& c : t.chunks) o.u64(c.offset);
    o.end(co64);
    o.end(stbl);
    o.end(minf);
    o.end(mdia);
    o.end(trak);
}

// --- reading

struct In {
    // A reference, so the data must outlive this reader.
    const qb::Data& d;
    // Reads n bytes high byte first, with n up to 8: 00 00 01 2C gives 300. The range is not
    // checked, so callers must compare against the atom's end first.
    std::uint64_t be(std::size_t at, int n) const {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | d[at + i];
        return v;
    }
};

// Positions are offsets into the whole data, and `end` is one past the atom's last byte.
struct Atom {
    std::uint32_t type = 0;
    std::size_t body = 0, end = 0;  // body: after the 8- or 16-byte header
};

// The atoms laid one after another in [from, to); false when one does not fit.
bool children(const qb::Data& d, std::size_t from, std::size_t to, std::vector<Atom>& out) {
    const In in{d};
    while (from < to) {
        if (to - from < 8) return false;
        // Two sizes are special: 1 says that a 64-bit size follows the type, and 0 says that the
        // atom runs to the end of the range.
        std::uint64_t size = in.be(from, 4);
        std::size_t header = 8;
        if (size == 1) {
            if (to - from < 16) return false;
            size = in.be(from + 8, 8), header = 16;
        } else if (size == 0) {
            size = to - from;
        }
        // A size below the header would let the loop stand still or step too little. Comparing
        // with the space left, rather than adding to `from`, cannot overflow.
        if (size < header || size > to - from) return false;
        out.push_back({std::uint32_t(in.be(from + 4, 4)), from + header, from + std::size_t(size)});
        from += std::size_t(size);
    }
    return true;
}

// Gives the first atom of the type, or null. The pointer goes into `atoms`, so that vector must
// not change while the result is in use.
const Atom* child(const std::vector<Atom>& atoms, const char (&type)[5]) {
    for (const Atom& a : atoms)
        if (a.type == fourCC(type)) return &a;
    return nullptr;
}

struct Reader {
    const qb::Data& d;
    std::string error;
    bool fail(const char* why) {
        // The first reason is kept. When list() fails inside a larger condition, the caller's
        // broader message does not replace the precise one.
        if (error.empty()) error = why;
        return false;
    }
    std::uint64_t be(std::size_t at, int n) const { return In{d}.be(at, n); }
    bool list(const Atom& a, std::vector<Atom>& out, std::size_t skip = 0) {
        // `skip` steps over fields ahead of the children: 8 for 'dref' and 'stsd', which start
        // with version, flags and a count.
        return a.end - a.body >= skip && children(d, a.body + skip, a.end, out) ? true : fail("an atom that runs past its parent");
    }
    // A full atom's table: `count` entries of `entry` bytes after `header` bytes; the count is
    // checked against the atom's size before anything is made of it.
    bool table(const Atom* a, std::size_t header, std::size_t entry, std::uint32_t& count, std::size_t& first) {
        // Takes a null atom too, so the result of child() can be passed in directly.
        if (!a || a->end - a->body < header + 8) return fail("a sample table is missing or short");
        // In 'stsz' the constant sample size sits before the count, so `header` is 4. With a body
        // at 100, the count is at 108 and the entries start at 112.
        count = std::uint32_t(be(a->body + 4 + header, 4));
        first = a->body + 8 + header;
        // Dividing the space avoids an overflow that multiplying the count could cause. An `entry`
        // of 0 skips the check for 'stsz', which has entries only when the sizes differ; the
        // caller checks that case.
        if (entry && count > (a->end - first) / entry) return fail("a table holds fewer entries than it counts");
        return true;
    }
};

std::optional<std::string> aliasPath(const qb::Data& d, std::size_t at, std::size_t end) {
    const In in{d};
    if (end - at < kAliasFixedSize) return std::nullopt;
    // Walks the extras until the one of type 2. A record that ends first, or holds an extra
    // running past `end`, gives nothing.
    for (std::size_t x = at + kAliasFixedSize; x + 4 <= end;) {
        const std::uint16_t type = std::uint16_t(in.be(x, 2));
        const std::size_t len = std::size_t(in.be(x + 2, 2));
        if (type == 0xFFFF) break;
        if (x + 4 + len > end) return std::nullopt;
        if (type == 2) return std::string(reinterpret_cast<const char*>(d.data() + x + 4), len);
        // The padding byte is not in the length: an extra of 9 bytes moves on by 4 + 9 + 1 = 14.
        x += 4 + len + (len % 2);
    }
    return std::nullopt;
}

}  // namespace

qb::Data writeMxfReferenceMovie(const MxfCardMovie& movie, const qb::Data& videoDescription) {
    // Empty data is the answer when there is nothing to write. The length check also covers the
    // fixed offsets that are patched in the description.
    if (movie.video.empty() || movie.timeScale == 0 || videoDescription.size() < kImageDescriptionSize) return {};
    std::vector<TrackPlan> tracks;
    // The video: one sample a chunk, as the units lie apart in their files.
    TrackPlan v;
    v.video = true;
    v.timeScale = movie.timeScale;
    v.sampleDuration = movie.frameDuration;
    v.sampleCount = movie.video.size();
    // The video uses the movie's time scale, so both durations agree: 300 frames of 1001 at 30000
    // make 300300 units, or 10.01 seconds.
    v.duration = v.movieDuration = v.sampleCount * movie.frameDuration;
    v.width = movie.trackWidth ? movie.trackWidth : movie.width;
    v.height = movie.height;
    qb::Data entry = videoDescription;
    const std::uint32_t entrySize = std::uint32_t(entry.size());
    // The size field is rewritten from the real length, so that the entry and its extensions stay
    // one whole atom inside 'stsd'.
    for (int i = 0; i < 4; ++i) entry[i] = std::uint8_t(entrySize >> (24 - 8 * i));
    // One nonzero offset is enough to record them for the whole track, because 'ctts' runs count
    // samples from the first one on.
    const bool offsets = std::any_of(movie.video.begin(), movie.video.end(), [](const auto& s) { return s.displayOffset != 0; });
    const bool allSync = std::none_of(movie.video.begin(), movie.video.end(), [](const auto& s) { return s.notSync; });
    if (!allSync) v.syncSamples.emplace();
    for (std::size_t i = 0; i < movie.video.size(); ++i) {
        const MxfCardMovie::VideoSample& s = movie.video[i];
        v.chunks.push_back({std::uint64_t(s.offset), 1, descriptionFor(v, s.file, entry)});
        v.sizes.push_back(s.size);
        if (offsets) v.displayOffsets.push_back(std::int32_t(s.displayOffset));
        // Sample numbers are 1-based in 'stss'.
        if (!allSync && !s.notSync) v.syncSamples->push_back(std::uint32_t(i + 1));
    }
    tracks.push_back(std::move(v));

    // Sound: one chunk a block, 16-bit little-endian mono samples ('sowt').
    const std::uint32_t rate = std::uint32_t(movie.soundRate);
    // The rate is shifted into the upper half of a 32-bit field below, so it must fit 16 bits.
    // 48000 becomes 0xBB800000.
    const bool soundFits = movie.bytesPerSoundSample == 2 && rate > 0 && rate <= 0xFFFF;
    if (!soundFits && !movie.sound.empty())
        std::fprintf(stderr, "MxfReferenceMovie: sound of %u bytes a sample at %u Hz is left out of the reference movie\n",
                     movie.bytesPerSoundSample, rate);
    for (const auto& blocks : soundFits ? movie.sound : std::vector<std::vector<MxfCardMovie::SoundBlock>>{}) {
        // A track without blocks is left out and takes no number, so the tracks after it move up.
        if (blocks.empty()) continue;
        TrackPlan a;
        a.timeScale = rate;
        a.constantSize = 2;
        Out d;
        // The 16 bytes here and the 20 on the next line make up the stated 36. The final zero is
        // the data reference index, which descriptionFor fills in.
        d.u32(36), d.raw("sowt", 4), d.zeros(6), d.u16(0);
        d.u16(0), d.u16(0), d.u32(0), d.u16(1), d.u16(16), d.u16(0), d.u16(0), d.u32(rate << 16);
        for (const auto& b : blocks) {
            a.chunks.push_back({std::uint64_t(b.offset), b.samples, descriptionFor(a, b.file, d.bytes)});
            a.sampleCount += b.samples;
        }
        // One sample lasts one unit of the track's time scale, so the count is also the duration.
        a.duration = a.sampleCount;
        // Multiplying before dividing keeps the precision: 48048 samples at 48000 Hz are 30030
        // units at a time scale of 30000. A remainder is dropped.
        a.movieDuration = a.sampleCount * movie.timeScale / rate;
        tracks.push_back(std::move(a));
    }

    Out o;
    const std::size_t moov = o.begin("moov");
    const std::size_t mvhd = o.begin("mvhd", 1);
    std::uint64_t longest = 0;
    // The movie lasts as long as its longest track, compared in the shared time scale.
    for (const auto& t : tracks) longest = std::max(longest, t.movieDuration);
    o.u64(0), o.u64(0), o.u32(movie.timeScale), o.u64(longest);
    o.u32(0x00010000), o.u16(0x0100), o.zeros(10);
    o.matrix();
    o.zeros(24);
    // The next free track number. Numbers start at 1, so five tracks use 1 to 5 and this is 6.
    o.u32(std::uint32_t(tracks.size() + 1));
    o.end(mvhd);
    for (std::size_t i = 0; i < tracks.size(); ++i) writeTrack(o, tracks[i], movie, std::uint32_t(i + 1));
    o.end(moov);
    return o.bytes;
}

std::optional<MxfCardMovie> readMxfReferenceMovie(const qb::Data& data, std::string* error) {
    Reader r{data, {}};
    MxfCardMovie movie;
    // Shared by the tracks of the movie, so a file that several of them refer to gets one entry in
    // movie.files.
    std::map<std::string, std::uint32_t> fileIndex;
    bool haveVideo = false;
    // The single way out. A success without a video track turns into a failure here, and `error`,
    // which may be null, is written on failure.
    auto done = [&](bool ok) -> std::optional<MxfCardMovie> {
        if (ok && !haveVideo) r.fail("no video track");
        if (!r.error.empty() || !ok) {
            if (error) *error = r.error.empty() ? "not a reference movie" : r.error;
            return std::nullopt;
        }
        return movie;
    };
    std::vector<Atom> top;
    if (!children(data, 0, data.size(), top) || top.size() != 1 || top[0].type != fourCC("moov"))
        return done(r.fail("not one 'moov' atom"));
    std::vector<Atom> moov;
    if (!r.list(top[0], moov)) return done(false);
    for (const Atom& trak : moov) {
        if (trak.type != fourCC("trak")) continue;
        std::vector<Atom> t, mdia, minf, dinf, stbl;
        if (!r.list(trak, t)) return done(false);
        const Atom* tkhd = child(t, "tkhd");
        const Atom* mdiaAtom = child(t, "mdia");
        if (!tkhd || !mdiaAtom || !r.list(*mdiaAtom, mdia)) return done(r.fail("a track without its media"));
        const Atom* mdhd = child(mdia, "mdhd");
        const Atom* hdlr = child(mdia, "hdlr");
        const Atom* minfAtom = child(mdia, "minf");
        if (!mdhd || !hdlr || !minfAtom || hdlr->end - hdlr->body < 12 || !r.list(*minfAtom, minf))
            return done(r.fail("a media without its header, handler or information"));
        const bool v1 = r.be(mdhd->body, 1) == 1;
        if (mdhd->end - mdhd->body < (v1 ? 24u : 16u)) return done(r.fail("a short media header"));
        // The time scale follows version, flags and two dates: 4 + 16 = 20 bytes with 64-bit
        // dates, 4 + 8 = 12 with 32-bit ones.
        const std::uint32_t timeScale = std::uint32_t(r.be(mdhd->body + (v1 ? 20 : 12), 4));
        const FourCC kind = FourCC(r.be(hdlr->body + 8, 4));
        // Tracks of other kinds are passed over before their data references are looked at, so
        // they cannot make the movie fail.
        if (kind != fourCC("vide") && kind != fourCC("soun")) continue;
        const Atom* dinfAtom = child(minf, "dinf");
        const Atom* stblAtom = child(minf, "stbl");
        if (!dinfAtom || !stblAtom || !r.list(*dinfAtom, dinf) || !r.list(*stblAtom, stbl))
            return done(r.fail("a media without data references or sample table"));

        // Data references: the files, by absolute path.
        const Atom* drefAtom = child(dinf, "dref");
        std::vector<Atom> refs;
        if (!drefAtom || !r.list(*drefAtom, refs, 8) || refs.size() != r.be(drefAtom->body + 4, 4))
            return done(r.fail("data references that do not match their count"));
        std::vector<std::uint32_t> refFile;
        for (const Atom& a : refs) {
            // Flag bit 1 would say that the samples lie in this same file. Such a reference is
            // refused, as the data here holds no essence.
            const auto path = a.type == fourCC("alis") && a.end - a.body >= 4 && (r.be(a.body, 4) & 1) == 0
                                  ? aliasPath(data, a.body + 4, a.end)
                                  : std::nullopt;
            // An embedded zero byte would cut the path short in system calls, so that a different
            // file from the one stored here would be opened.
            if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos)
                return done(r.fail("a data reference that names no file"));
            // emplace keeps an existing entry, so a known path returns its earlier index. refFile
            // then maps this track's reference numbers to movie.files.
            const auto [it, added] = fileIndex.emplace(*path, std::uint32_t(movie.files.size()));
            if (added) movie.files.emplace_back(*path);
            refFile.push_back(it->second);
        }

        // Sample descriptions: each names its data reference.
        std::vector<Atom> descriptions;
        const Atom* stsd = child(stbl, "stsd");
        if (!stsd || !r.list(*stsd, descriptions, 8) || descriptions.empty() || descriptions.size() != r.be(stsd->body + 4, 4))
            return done(r.fail("sample descriptions that do not match their count"));
        std::vector<std::uint32_t> descriptionFile;
        for (const Atom& a : descriptions) {
            if (a.end - a.body < 8) return done(r.fail("a short sample description"));
            // Body offset 6 is byte 14 of the entry, the 1-based number that descriptionFor stores
            // when writing.
            const std::size_t ref = std::size_t(r.be(a.body + 6, 2));
            if (ref < 1 || ref > refFile.size()) return done(r.fail("a sample description names no data reference"));
            descriptionFile.push_back(refFile[ref - 1]);
        }

        // Chunks, their samples and descriptions.
        std::uint32_t chunkCount = 0, runCount = 0, sizeCount = 0;
        std::size_t chunkAt = 0, runAt = 0, sizeAt = 0;
        const Atom* co64 = child(stbl, "co64");
        const Atom* stco = child(stbl, "stco");
        // 'co64' is preferred when present. With 'stco' the same loops read 4-byte offsets.
        const std::size_t offsetBytes = co64 ? 8 : 4;
        if (!r.table(co64 ? co64 : stco, 0, offsetBytes, chunkCount, chunkAt) ||
            !r.table(child(stbl, "stsc"), 0, 12, runCount, runAt) || !r.table(child(stbl, "stsz"), 4, 0, sizeCount, sizeAt))
            return done(false);
        const Atom* stsz = child(stbl, "stsz");
        const std::uint32_t constantSize = std::uint32_t(r.be(stsz->body + 4, 4));
        if (constantSize == 0 && sizeCount > (stsz->end - sizeAt) / 4) return done(r.fail("fewer sample sizes than samples"));
        struct Chunk {
            std::uint64_t offset;
            std::uint32_t samples, file;
        };
        std::vector<Chunk> chunks;
        std::uint64_t samples = 0;
        for (std::uint32_t run = 0; run < runCount; ++run) {
            const std::size_t at = runAt + std::size_t(run) * 12;
            const std::uint64_t first = r.be(at, 4), perChunk = r.be(at + 4, 4), desc = r.be(at + 8, 4);
            // A run ends where the next one begins, and the last goes on to the final chunk. With
            // 5 chunks and runs starting at 1 and 4, the first covers 1 to 3 and the second 4 and
            // 5.
            const std::uint64_t last = run + 1 < runCount ? r.be(at + 12, 4) : std::uint64_t(chunkCount) + 1;
            // Each run must start right after the chunks already gathered, which rules out gaps
            // and overlaps. The limit on `last` keeps the reads below inside the offset table.
            if (first < 1 || first != chunks.size() + 1 || last <= first || last > std::uint64_t(chunkCount) + 1 ||
                desc < 1 || desc > descriptionFile.size() || perChunk == 0)
                return done(r.fail("chunk runs that do not cover the chunks in order"));
            for (std::uint64_t c = first; c < last; ++c) {
                chunks.push_back({r.be(chunkAt + std::size_t(c - 1) * offsetBytes, int(offsetBytes)), std::uint32_t(perChunk),
                                  descriptionFile[desc - 1]});
                samples += perChunk;
            }
        }
        // With the totals equal, the sample loop further down cannot run past the size table or
        // the sync list.
        if (chunks.size() != chunkCount || samples != sizeCount) return done(r.fail("chunks that do not hold the samples"));
        // The movie stores offsets as signed 64-bit numbers, so a larger value would turn
        // negative.
        if (std::any_of(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.offset > std::uint64_t(INT64_MAX); }))
            return done(r.fail("a chunk offset out of range"));

        if (kind == fourCC("vide")) {
            if (haveVideo) continue;  // the first video track is the movie's
            haveVideo = true;
            const Atom& d = descriptions.front();
            if (d.end - d.body < kImageDescriptionSize - 8) return done(r.fail("a short image description"));
            movie.videoFourCC = FourCC(r.be(d.body - 4, 4));
            // Body offsets are 8 less than those in the whole description: the width at byte 32 is
            // found at 24.
            movie.width = std::uint32_t(r.be(d.body + 24, 2));
            movie.height = std::uint32_t(r.be(d.body + 26, 2));
            // Extensions follow the fixed part, and the 10 bytes asked for cover a header and the
            // two values of 'fiel'. A bad extension size ends the walk without failing the movie.
            for (std::size_t x = d.body + kImageDescriptionSize - 8; x + 10 <= d.end;) {
                const std::size_t size = std::size_t(r.be(x, 4));
                if (size < 8 || size > d.end - x) break;
                if (r.be(x + 4, 4) == fourCC("fiel")) movie.fields = data[x + 8], movie.fieldDetail = data[x + 9];
                x += size;
            }
            movie.timeScale = timeScale;
            std::uint32_t sttsCount = 0;
            std::size_t sttsAt = 0;
            if (!r.table(child(stbl, "stts"), 0, 8, sttsCount, sttsAt) || sttsCount == 0) return done(false);
            // The movie has a single frame duration, taken from the first run.
            movie.frameDuration = std::uint32_t(r.be(sttsAt + 4, 4));
            const bool tk1 = r.be(tkhd->body, 1) == 1;
            // The width comes after the matrix: at 88 bytes with 64-bit times and at 76 with
            // 32-bit ones.
            const std::size_t widthAt = tkhd->body + (tk1 ? 88 : 76);
            if (widthAt + 4 <= tkhd->end) movie.trackWidth = std::uint32_t(r.be(widthAt, 4) >> 16);
            // Display offsets and sync samples, where given.
            std::vector<std::int64_t> displayOffsets;
            if (const Atom* ctts = child(stbl, "ctts")) {
                std::uint32_t n = 0;
                std::size_t at = 0;
                if (!r.table(ctts, 0, 8, n, at)) return done(false);
                for (std::uint32_t i = 0; i < n; ++i) {
                    const std::uint64_t count = r.be(at + std::size_t(i) * 8, 4);
                    // Checked before the insert, so that a huge count in the data cannot ask for
                    // more memory than the samples call for.
                    if (count > sizeCount - displayOffsets.size()) return done(r.fail("more display offsets than samples"));
                    displayOffsets.insert(displayOffsets.end(), count, std::int32_t(r.be(at + std::size_t(i) * 8 + 4, 4)));
                }
            }
            // Samples count as sync unless a table is present. With a table the list starts over
            // as false, and sample numbers outside 1 to sizeCount are ignored.
            std::vector<bool> sync(sizeCount, true);
            if (const Atom* stss = child(stbl, "stss")) {
                std::uint32_t n = 0;
                std::size_t at = 0;
                if (!r.table(stss, 0, 4, n, at)) return done(false);
                sync.assign(sizeCount, false);
                for (std::uint32_t i = 0; i < n; ++i)
                    if (const std::uint64_t s = r.be(at + std::size_t(i) * 4, 4); s >= 1 && s <= sizeCount) sync[s - 1] = true;
            }
            std::size_t sample = 0;
            for (const Chunk& c : chunks) {
                // Samples in a chunk lie back to back, so the offset moves on by each size. A
                // chunk at 1000 with sizes 300 and 200 gives samples at 1000 and 1300.
                std::uint64_t offset = c.offset;
                for (std::uint32_t k = 0; k < c.samples; ++k, ++sample) {
                    const std::uint32_t size = constantSize ? constantSize : std::uint32_t(r.be(sizeAt + sample * 4, 4));
                    movie.video.push_back({c.file, std::int64_t(offset), size,
                                           sample < displayOffsets.size() ? displayOffsets[sample] : 0, !sync[sample]});
                    offset += size;
                }
            }
        } else {
            // A block stores an offset and a sample count but no sizes, so it can describe equal
            // samples only.
            if (constantSize == 0) return done(r.fail("sound samples of differing sizes"));
            movie.soundRate = timeScale;
            movie.bytesPerSoundSample = constantSize;
            std::vector<MxfCardMovie::SoundBlock> blocks;
            for (const Chunk& c : chunks) blocks.push_back({c.file, std::int64_t(c.offset), c.samples});
            movie.sound.push_back(std::move(blocks));
        }
    }
    return done(true);
}

}  // namespace qb::sources
