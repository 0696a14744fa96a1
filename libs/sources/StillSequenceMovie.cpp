/*
 * Turns a still sequence into the bytes of a movie that refers to its files, and parses such bytes
 * back. Writer appends big-endian fields to one growing buffer, with nested atoms written as
 * nested lambdas, and Reader walks the same tree through bounded spans. The two directions must
 * agree on offsets: the reader takes the data reference, width and height at the fixed places
 * where stillSampleDescription puts them. A path goes through fileUrl on the way out and pathOfUrl
 * on the way in. No state is kept between calls, and the stills' own files are not opened here.
 */
#include "libs/sources/StillSequenceMovie.h"

#include <cctype>
#include <cstring>
#include <string>

namespace qb::sources {

namespace {

// Times are counted in units of 1/30000 s and each still lasts 1001 of them, which gives
// 30000/1001, about 29.97 stills a second.
constexpr std::uint32_t kTimeScale = 30000;
constexpr std::uint32_t kFrameDuration = 1001;
// The sample description of a still: the 86-byte image description.
constexpr std::size_t kImageDescriptionSize = 86;
constexpr std::uint32_t type(const char (&s)[5]) { return qb::runtime::fourCC(s); }

// Builds big-endian output: the wider writers split their value, high half first, down to u8, so
// 0x0102 becomes the bytes 01 02.
class Writer {
public:
    qb::Data bytes;
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) { u8(std::uint8_t(v >> 8)), u8(std::uint8_t(v)); }
    void u32(std::uint32_t v) { u16(std::uint16_t(v >> 16)), u16(std::uint16_t(v)); }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void matrix() {
        for (std::uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) u32(v);
    }
    // An atom: its size is filled in when `body` has written its contents.
    template <class F> void atom(std::uint32_t t, F body) {
        // The start is kept as an index, not a pointer, because body can make the buffer
        // reallocate. Nested atoms work the same way: an inner atom has patched its own size
        // before the outer one measures, so the outer size takes in the inner atom and both
        // headers.
        const std::size_t start = bytes.size();
        u32(0);
        u32(t);
        body();
        const std::uint32_t size = std::uint32_t(bytes.size() - start);
        for (int i = 0; i < 4; ++i) bytes[start + i] = std::uint8_t(size >> (24 - 8 * i));
    }
};

// A file URL: the path with every byte outside the unreserved set and "/" percent-encoded.
std::string fileUrl(const std::filesystem::path& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The loop variable is unsigned because isalnum is undefined for negative values and the shift
    // below needs a table index from 0 to 15. A space, 0x20, becomes %20.
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// The inverse of fileUrl. Hex digits of either case are accepted, and bytes that are not escaped
// are taken as they stand, even ones fileUrl would have escaped.
std::optional<std::filesystem::path> pathOfUrl(const std::string& url) {
    if (url.rfind("file://", 0) != 0) return std::nullopt;
    std::string path;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 7; i < url.size(); ++i) {
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        // Both digits must exist before they are read: a URL ending in "%2" is refused here. With
        // "%20" the digits 2 and 0 give 2 * 16 + 0 = 32, a space.
        if (i + 2 >= url.size() || digit(url[i + 1]) < 0 || digit(url[i + 2]) < 0) return std::nullopt;
        path += char(digit(url[i + 1]) * 16 + digit(url[i + 2]));
        i += 2;
    }
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(path);
}

// A bounded view of atoms: every read is checked against the bytes of the atom it is in.
struct Reader {
    std::span<const std::uint8_t> b;
    // Written as a subtraction after the first test so that a huge n cannot wrap around, as at + n
    // could.
    bool has(std::size_t at, std::size_t n) const { return at <= b.size() && n <= b.size() - at; }
    // The integer reads do no check of their own; the caller must have called has for the range
    // first.
    std::uint32_t u32(std::size_t at) const {
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
    }
    std::uint16_t u16(std::size_t at) const { return std::uint16_t(b[at] << 8 | b[at + 1]); }
    // The payload of the first child atom of type `t` in `parent` (a payload span).
    std::optional<std::span<const std::uint8_t>> child(std::uint32_t t) const {
        for (std::size_t at = 0; has(at, 8);) {
            const std::uint32_t size = u32(at);
            // A size below 8 cannot cover its own header, and a size of 0 would keep the loop in
            // place. A bad atom ahead of the wanted one ends the search; those after it are not
            // looked at.
            if (size < 8 || !has(at, size)) return std::nullopt;
            if (u32(at + 4) == t) return b.subspan(at + 8, size - 8);
            at += size;
        }
        return std::nullopt;
    }
};

// Goes down one level for each type, taking the first match at each, and gives nothing as soon as
// one is absent.
std::optional<Reader> path(Reader r, std::initializer_list<std::uint32_t> types) {
    for (std::uint32_t t : types) {
        const auto c = r.child(t);
        if (!c) return std::nullopt;
        r = Reader{*c};
    }
    return r;
}

}  // namespace

qb::Data stillSampleDescription(const StillSequenceMovie& movie, std::uint16_t dataReference) {
    Writer w;
    // The fields add up to kImageDescriptionSize: 8 for the header, 8 up to and including the data
    // reference, 16 more before the width, 4 for width and height, 14 before the name, 32 for the
    // name and 4 at the end, 86 in all. This puts the data reference at byte 14, the width at 32
    // and the height at 34, where readReferenceMovie looks for them.
    w.atom(movie.codec, [&] {
        w.zeros(6), w.u16(dataReference);
        w.u16(0), w.u16(0), w.u32(0), w.u32(0), w.u32(512);
        w.u16(std::uint16_t(movie.width)), w.u16(std::uint16_t(movie.height));
        w.u32(72 << 16), w.u32(72 << 16), w.u32(0), w.u16(1);
        // The compressor name, a Pascal string in 32 bytes.
        w.u8(4);
        for (char c : {'J', 'P', 'E', 'G'}) w.u8(std::uint8_t(c));
        w.zeros(27);
        w.u16(24), w.u16(0xFFFF);
    });
    // A member of a local is not moved on return by itself; the explicit move saves copying the
    // buffer.
    return std::move(w.bytes);
}

qb::Data writeReferenceMovie(const StillSequenceMovie& movie) {
    const std::uint32_t n = std::uint32_t(movie.stills.size());
    // 100 stills last 100100 units, about 3.34 s. Movie, track and media share one time scale, so
    // the same number serves for all three.
    const std::uint32_t duration = n * kFrameDuration;
    Writer w;
    w.atom(type("moov"), [&] {
        w.atom(type("mvhd"), [&] {
            w.u32(0);
            w.u32(0), w.u32(0);
            w.u32(kTimeScale), w.u32(duration);
            w.u32(0x10000), w.u16(0x100), w.zeros(10);
            w.matrix();
            w.zeros(24);
            w.u32(2);
        });
        w.atom(type("trak"), [&] {
            w.atom(type("tkhd"), [&] {
                w.u32(0xF);
                w.u32(0), w.u32(0);
                w.u32(1), w.u32(0), w.u32(duration), w.zeros(8);
                w.u16(0), w.u16(0), w.u16(0), w.u16(0);
                w.matrix();
                // The track's size is in 16.16 fixed point: a width of 4000 is written as
                // 0x0FA00000.
                w.u32(movie.width << 16), w.u32(movie.height << 16);
            });
            w.atom(type("mdia"), [&] {
                w.atom(type("mdhd"), [&] {
                    w.u32(0);
                    w.u32(0), w.u32(0);
                    w.u32(kTimeScale), w.u32(duration);
                    w.u16(0), w.u16(0);
                });
                w.atom(type("hdlr"), [&] {
                    w.u32(0), w.u32(type("mhlr")), w.u32(type("vide")), w.zeros(12), w.u8(0);
                });
                w.atom(type("minf"), [&] {
                    w.atom(type("vmhd"), [&] { w.u32(1), w.u16(0x40), w.zeros(6); });
                    w.atom(type("hdlr"), [&] {
                        w.u32(0), w.u32(type("dhlr")), w.u32(type("url ")), w.zeros(12), w.u8(0);
                    });
                    w.atom(type("dinf"), [&] {
                        w.atom(type("dref"), [&] {
                            w.u32(0), w.u32(n);
                            for (const auto& s : movie.stills)
                                w.atom(type("url "), [&] {
                                    w.u32(0);  // not in this file
                                    const std::string url = fileUrl(s.path);
                                    w.bytes.insert(w.bytes.end(), url.begin(), url.end());
                                    // The URL ends with a zero byte, which is counted in the
                                    // atom's size.
                                    w.u8(0);
                                });
                        });
                    });
                    w.atom(type("stbl"), [&] {
                        w.atom(type("stsd"), [&] {
                            w.u32(0), w.u32(n);
                            for (std::uint32_t i = 0; i < n; ++i) {
                                // Each still's own, naming its data reference.
                                const qb::Data d = stillSampleDescription(movie, std::uint16_t(i + 1));
                                w.bytes.insert(w.bytes.end(), d.begin(), d.end());
                            }
                        });
                        w.atom(type("stts"), [&] { w.u32(0), w.u32(1), w.u32(n), w.u32(kFrameDuration); });
                        w.atom(type("stsc"), [&] {
                            w.u32(0), w.u32(n);
                            // Each chunk needs its own run because its description differs from
                            // the one before. Three stills give (1, 1, 1), (2, 1, 2), (3, 1, 3):
                            // first chunk, samples per chunk, description.
                            for (std::uint32_t i = 0; i < n; ++i) w.u32(i + 1), w.u32(1), w.u32(i + 1);
                        });
                        w.atom(type("stsz"), [&] {
                            // The second zero says that there is no common sample size, so a table
                            // of n sizes follows.
                            w.u32(0), w.u32(0), w.u32(n);
                            for (const auto& s : movie.stills) w.u32(s.size);
                        });
                        w.atom(type("stco"), [&] {
                            w.u32(0), w.u32(n);
                            for (std::uint32_t i = 0; i < n; ++i) w.u32(0);  // each still from its start
                        });
                    });
                });
            });
        });
    });
    return w.bytes;
}

std::optional<StillSequenceMovie> readReferenceMovie(std::span<const std::uint8_t> bytes) {
    const auto moov = path(Reader{bytes}, {type("moov")});
    if (!moov) return std::nullopt;
    const auto minf = path(*moov, {type("trak"), type("mdia"), type("minf")});
    // The data references and the sample tables sit side by side under minf, so each is looked up
    // from there.
    const auto dref = minf ? path(*minf, {type("dinf"), type("dref")}) : std::nullopt;
    const auto stbl = minf ? path(*minf, {type("stbl")}) : std::nullopt;
    if (!dref || !stbl) return std::nullopt;
    const auto stsd = stbl->child(type("stsd")), stsc = stbl->child(type("stsc")), stsz = stbl->child(type("stsz"));
    if (!stsd || !stsc || !stsz) return std::nullopt;

    // The data references, in order.
    std::vector<std::filesystem::path> files;
    {
        const Reader r{*dref};
        if (!r.has(0, 8)) return std::nullopt;
        const std::uint32_t count = r.u32(4);
        // The count is not used to reserve memory. Each turn needs at least 12 more bytes, so an
        // inflated count fails when the bytes run out.
        for (std::size_t at = 8; files.size() < count;) {
            if (!r.has(at, 12)) return std::nullopt;
            const std::uint32_t size = r.u32(at);
            if (size < 12 || !r.has(at, size) || r.u32(at + 4) != type("url ")) return std::nullopt;
            const auto* text = reinterpret_cast<const char*>(r.b.data() + at + 12);
            // The text ends at its zero byte or, without one, at the end of the atom. The size
            // test above keeps size - 12 from wrapping.
            const auto file = pathOfUrl(std::string(text, strnlen(text, size - 12)));
            if (!file) return std::nullopt;
            files.push_back(*file);
            at += size;
        }
    }
    // The sample descriptions: each one's data reference.
    StillSequenceMovie movie;
    std::vector<std::uint32_t> descriptionFile;
    {
        const Reader r{*stsd};
        if (!r.has(0, 8)) return std::nullopt;
        const std::uint32_t count = r.u32(4);
        for (std::size_t at = 8; descriptionFile.size() < count;) {
            if (!r.has(at, kImageDescriptionSize)) return std::nullopt;
            const std::uint32_t size = r.u32(at);
            if (size < kImageDescriptionSize || !r.has(at, size)) return std::nullopt;
            const std::uint16_t index = r.u16(at + 14);
            if (index == 0 || index > files.size()) return std::nullopt;
            // References count from 1 in the file and from 0 in files. Two descriptions may name
            // the same file.
            descriptionFile.push_back(index - 1u);
            // The movie has one codec and one picture size, so those of the first description
            // stand for the whole sequence.
            if (descriptionFile.size() == 1) {
                movie.codec = r.u32(at + 4);
                movie.width = r.u16(at + 32);
                movie.height = r.u16(at + 34);
            }
            at += size;
        }
    }
    // Sample sizes, and the chunk runs: one sample a chunk, chunk k described by its run's entry.
    const Reader sizes{*stsz}, runs{*stsc};
    if (!sizes.has(0, 12) || !runs.has(0, 8) || sizes.u32(4) != 0) return std::nullopt;
    const std::uint32_t samples = sizes.u32(8);
    // Checked before the reserve below, so the memory asked for is bounded by the bytes really
    // present.
    if (!sizes.has(12, std::size_t(samples) * 4)) return std::nullopt;
    const std::uint32_t runCount = runs.u32(4);
    if (!runs.has(8, std::size_t(runCount) * 12)) return std::nullopt;
    movie.stills.reserve(samples);
    for (std::uint32_t r = 0; r < runCount && movie.stills.size() < samples; ++r) {
        const std::size_t at = 8 + std::size_t(r) * 12;
        const std::uint32_t first = runs.u32(at), perChunk = runs.u32(at + 4), description = runs.u32(at + 8);
        // A run reaches up to the next run's first chunk, and the last one takes what is left.
        // With 5 samples and runs starting at chunks 1 and 3, the first covers 1 and 2; the second
        // gets next = 3 + (5 - 2) = 6 and covers 3 to 5.
        const std::uint32_t next = r + 1 < runCount ? runs.u32(at + 12) : first + (samples - std::uint32_t(movie.stills.size()));
        // With one sample a chunk, chunk and sample numbers are the same, so a run must start
        // right after the stills gathered so far. Gaps, overlaps and empty runs are refused.
        if (perChunk != 1 || first != movie.stills.size() + 1 || next <= first || description == 0 ||
            description > descriptionFile.size())
            return std::nullopt;
        for (std::uint32_t c = first; c < next && movie.stills.size() < samples; ++c) {
            const std::size_t i = movie.stills.size();
            movie.stills.push_back({files[descriptionFile[description - 1]], sizes.u32(12 + i * 4)});
        }
    }
    if (movie.stills.size() != samples) return std::nullopt;
    return movie;
}

}  // namespace qb::sources
