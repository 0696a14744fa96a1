/*
 * Converts between a dictionary of tags and a byte stream of tuples. A tuple is four tag bytes, a
 * little-endian word with the type letter in its top byte and the payload size in the lower 24
 * bits, and the payload, padded to a multiple of four. Reader walks the tuples and stores each by
 * the kind found in the tag table; Writer picks the layout from the same table but follows its own
 * order of tags. Nested streams go back through the same read or write one level deeper, into a
 * dictionary or buffer of their own. Reader notes a fault in the shared error code and keeps what
 * it has, while Writer gives up with false.
 */
#include "MetadataTupleStream.h"

#include "MetadataTags.h"
#include "libs/common/Utf8.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qb {
namespace {

// The two bytes that open a continuation marker. They lie outside ASCII, so no tag in the table
// can be mistaken for one.
constexpr std::uint8_t kMarker0 = 0xBF;
constexpr std::uint8_t kMarker1 = 0xFE;

// Joins single bytes, so neither the host's byte order nor the alignment of p matters. The bytes
// 04 00 00 4C give 0x4C000004, which as a tuple word means type 'L' and size 4.
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

float leFloat(const std::uint8_t* p)
{
    const std::uint32_t bits = le32(p);
    float f;
    // Copying the bits is the defined way to view them as a float; 0x3F800000 becomes 1.0.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The reverse of tagCode: the most significant byte becomes the first character.
std::string tagText(std::uint32_t code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Text payloads are ASCII in practice. Bytes that are not UTF-8 are taken as Latin-1, so that
// the text the dictionary holds is always valid UTF-8.
std::string readText(std::span<const std::uint8_t> payload)
{
    // The text ends at the first zero byte, which drops the terminator and padding; a payload
    // without a zero is taken whole.
    const auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    std::string s(payload.begin(), end);
    if (isUtf8(s)) return s;
    std::string out;
    out.reserve(s.size() * 2);
    for (const char ch : s) {
        const auto c = std::uint8_t(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Latin-1 values equal the code points, and those from 0x80 up need two bytes in
            // UTF-8: 0xE9 becomes 0xC3 0xA9.
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The payload must hold at least four bytes; callers check that first. Going through int32_t keeps
// the sign, so FF FF FF FF reads as -1.
Value int32Value(std::span<const std::uint8_t> payload)
{
    return Value(std::int64_t{std::int32_t(le32(payload.data()))});
}

// Lets repeated tuples of one tag gather in a single array, in stream order. A value that is not
// an array, including the fresh one made by the lookup, is replaced by an empty array.
Value& listUnder(Dictionary& dict, std::uint32_t code)
{
    Value& v = dict[tagText(code)];
    if (!v.isArray()) v = Array{};
    return v;
}

// One Reader serves a stream and everything nested in it, so a GUID tuple at any level sets the
// same identifier, and a fault at any level sets the same error code.
class Reader {
public:
    Reader(myGUID* guid, std::error_code& ec) : guid_(guid), ec_(ec) {}

    Dictionary read(std::span<const std::uint8_t> buffer, std::int64_t length, int depth)
    {
        Dictionary out;
        // The marker's own bytes are skipped without being counted, so the read position
        // `pos` runs ahead of the counted `offset` by 4 per marker.
        if (length > std::int64_t(buffer.size())) fail();  // the stream claims more than there is
        // A negative length reads nothing, and one beyond the buffer is cut to it, so the tuples
        // that are present are still read after the fault.
        std::uint64_t limit = std::uint64_t(std::clamp<std::int64_t>(length, 0, std::int64_t(buffer.size())));
        std::uint64_t offset = 0;
        std::uint64_t pos = 0;
        // Names waiting for their value belong to this call, so a name cannot be joined to a value
        // at another nesting level.
        std::optional<std::string> pendingRegister;
        std::optional<std::string> pendingTag;
        while (offset < limit) {
            // The header must fit both the counted length and the real buffer, since markers make
            // the two positions differ. One to seven stray bytes at the end are therefore a fault.
            if (offset + 8 > limit || pos + 8 > buffer.size()) {
                fail();
                break;
            }
            const std::uint8_t* p = buffer.data() + pos;
            // Tag bytes are put together most significant first, to match tagCode, although the
            // word after them is little-endian.
            const std::uint32_t code = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                       std::uint32_t(p[2]) << 8 | p[3];
            const std::uint32_t word = le32(p + 4);
            const std::uint32_t size = word & 0xFFFFFF;
            const char type = char(word >> 24);
            // The sums cannot wrap, being 64-bit with a size below 2^24. Padding is not counted
            // here, so a last tuple whose padding is cut off is still accepted.
            if (offset + 8 + size > limit || pos + 8 + size > buffer.size()) {
                fail();
                break;
            }
            const auto payload = buffer.subspan(pos + 8, size);
            // An unknown tag is no fault; its size is enough to step over it.
            if (const TagInfo* info = findTag(code))
                take(out, code, type, *info, payload, depth, pendingRegister, pendingTag);

            // Header plus payload, rounded up to a multiple of four: a size of 5 gives 16, and a
            // size of 4 gives 12.
            const std::uint64_t step = (std::uint64_t(size) + 11) & ~std::uint64_t{3};
            offset += step;
            pos += step;
            // A marker is looked for only after a tuple and while counted bytes remain; one past
            // the counted end is not seen.
            if (offset < limit && pos + 4 <= buffer.size() && buffer[pos] == kMarker0 &&
                buffer[pos + 1] == kMarker1) {
                // The count is big-endian and in words of four bytes, so BF FE 00 10 lengthens the
                // stream by 64 bytes.
                const std::uint64_t count = std::uint64_t(buffer[pos + 2]) << 8 | buffer[pos + 3];
                // Only pos moves. With a buffer and length of 100 and a marker after 40 bytes, pos
                // becomes 44, and the cap below lowers the limit from 100 to 96 when the count is
                // 0, so that the loop ends exactly at the buffer's end.
                pos += 4;
                // Only as far as the caller's buffer really goes.
                limit = std::min(limit + 4 * count, offset + (buffer.size() - pos));
            }
        }
        return out;
    }

private:
    void fail() { ec_ = std::make_error_code(std::errc::bad_message); }

    // Stores one tuple by its kind. A payload of the wrong size is left out without a fault, and
    // where a tag holds a single value the last tuple wins.
    void take(Dictionary& out, std::uint32_t code, char type, const TagInfo& info,
              std::span<const std::uint8_t> payload, int depth, std::optional<std::string>& pendingRegister,
              std::optional<std::string>& pendingTag)
    {
        const bool hasWord = payload.size() >= 4;
        switch (info.kind) {
        case TagKind::Text:
        case TagKind::FourCC: out.insert_or_assign(tagText(code), Value(readText(payload))); break;
        case TagKind::IntegerL:
        case TagKind::IntegerH:
        case TagKind::PixelRatio:
            if (hasWord) out.insert_or_assign(tagText(code), int32Value(payload));
            break;
        case TagKind::IntegerHOut: break;
        case TagKind::Integer16:
            // The masked value stays unsigned: 0xFFFF reads as 65535, not -1. The upper half of
            // the word is ignored.
            if (hasWord) out.insert_or_assign(tagText(code), Value(std::int64_t{le32(payload.data()) & 0xFFFF}));
            break;
        case TagKind::Integer8:
            if (hasWord) out.insert_or_assign(tagText(code), Value(std::int64_t{le32(payload.data()) & 0xFF}));
            break;
        case TagKind::Float:
            if (hasWord) out.insert_or_assign(tagText(code), Value(double{leFloat(payload.data())}));
            break;
        case TagKind::FloatGroup:
            // The size has to match exactly, so WBKT, with a count of 2, is taken only with 8
            // bytes.
            if (payload.size() == std::size_t{info.count} * 4) {
                Array a;
                a.reserve(info.count);
                for (std::size_t i = 0; i < info.count; ++i) a.emplace_back(double{leFloat(payload.data() + 4 * i)});
                out.insert_or_assign(tagText(code), Value(std::move(a)));
            }
            break;
        case TagKind::Raw:
            // A short identifier is dropped altogether. A longer one sets the identifier from its
            // first 16 bytes, while the dictionary keeps all of them.
            if (code == tagCode("GUID")) {
                if (payload.size() < 16) break;
                if (guid_) *guid_ = myGUID::fromBytes(payload.first(16));
            }
            out.insert_or_assign(tagText(code), Value(Data(payload.begin(), payload.end())));
            break;
        case TagKind::IntegerArray: {
            Array a;
            a.reserve(payload.size() / 4);
            // One to three bytes left over at the end are ignored.
            for (std::size_t i = 0; i + 4 <= payload.size(); i += 4) a.push_back(int32Value(payload.subspan(i)));
            out.insert_or_assign(tagText(code), Value(std::move(a)));
            break;
        }
        case TagKind::Nested:
            // An empty nested stream leaves no entry here, whereas in a list it becomes an empty
            // dictionary and keeps its place.
            if (!payload.empty() && nestingAllowed(depth))
                out.insert_or_assign(tagText(code), Value(read(payload, std::int64_t(payload.size()), depth + 1)));
            break;
        case TagKind::NestedList:
            if (nestingAllowed(depth))
                listUnder(out, code).array()->emplace_back(read(payload, std::int64_t(payload.size()), depth + 1));
            break;
        case TagKind::Keyframes:
            // The payload is two words and then a stream. The words are stored under a key that is
            // not a tag, so they cannot clash with a tag read from that stream.
            if (payload.size() >= 8 && nestingAllowed(depth)) {
                Dictionary element = read(payload.subspan(8), std::int64_t(payload.size() - 8), depth + 1);
                element.insert_or_assign(std::string(kKeyframeDataKey),
                                         Value(Array{int32Value(payload), int32Value(payload.subspan(4))}));
                listUnder(out, code).array()->emplace_back(std::move(element));
            }
            break;
        case TagKind::IntegerList:
            if (hasWord) listUnder(out, code).array()->push_back(int32Value(payload));
            break;
        case TagKind::TextList: listUnder(out, code).array()->emplace_back(readText(payload)); break;
        // A second name before any value replaces the first.
        case TagKind::RegisterName: pendingRegister = readText(payload); break;
        case TagKind::TagName: pendingTag = readText(payload); break;
        case TagKind::RegisterValue:
        case TagKind::TagValue: {
            const bool isRegister = info.kind == TagKind::RegisterValue;
            auto& pending = isRegister ? pendingRegister : pendingTag;
            // A value is stored only under the name last read, so one without a name is dropped.
            if (!pending) break;
            // The two pairs differ in their default: a register value is text unless its type is
            // 'L', while a tag value is a number unless its type is 'c'.
            const bool number = isRegister ? type == 'L' : type != 'c';
            // The name stays pending here, so a following value tuple can still take it.
            if (number && !hasWord) break;
            Value& holder = out[std::string(isRegister ? kRegisterKey : kTagPairKey)];
            if (!holder.isDictionary()) holder = Dictionary{};
            holder.dictionary()->insert_or_assign(std::move(*pending),
                                                  number ? int32Value(payload) : Value(readText(payload)));
            // Each name serves one value; without the reset a second value would be stored under
            // the moved-from string.
            pending.reset();
            break;
        }
        }
    }

    // Bounds the recursion, so a deeply nested stream cannot exhaust the stack. A stream that is
    // too deep is left out and marks the error, but its neighbours are still read.
    bool nestingAllowed(int depth)
    {
        if (depth + 1 <= MetadataTupleStream::kMaxDepth) return true;
        fail();
        return false;
    }

    myGUID* guid_;
    std::error_code& ec_;
};

// ---- writing

class Writer {
public:
    explicit Writer(std::error_code& ec) : ec_(ec) {}

    // Appends the tags to out in a fixed order of groups. On false, out may hold part of the
    // stream, so the caller must discard it.
    bool write(Data& out, const Dictionary& tags, int depth)
    {
        if (depth > MetadataTupleStream::kMaxDepth) return tooLarge();
        static const std::string_view kFirst[] = {"PRCS", "UFRM"};
        for (auto tag : kFirst)
            if (const Value* v = find(tags, tag); v && !putInt(out, tagCode(tag), 'L', *v)) return false;
        if (const Value* v = find(tags, "TIMC"); v && !putText(out, tagCode("TIMC"), *v)) return false;

        // Tags that the steps before and after this loop write themselves. One added to those
        // steps has to be added here too, or it would be written twice.
        static const std::string_view kLater[] = {"PRCS", "UFRM", "TIMC", "COL1", "COL2",
                                                  "DTIN", "DTDR", "DTFI", "DTFO", "CTLp"};
        for (const auto& [key, value] : tags) {
            if (std::find(std::begin(kLater), std::end(kLater), key) != std::end(kLater)) continue;
            // These two keys are not in the tag table, so they must be caught before findTag,
            // which would have them skipped.
            if (key == kRegisterKey || key == kTagPairKey) {
                if (!putPairs(out, key == kRegisterKey, value)) return false;
                continue;
            }
            const TagInfo* info = findTag(key);
            if (info && !put(out, tagCode(key), *info, value, depth)) return false;
        }

        for (auto tag : {"COL1", "COL2"})
            if (const Value* v = find(tags, tag); v && !putNested(out, tagCode(tag), *v, depth)) return false;
        static const std::string_view kPairs[][2] = {{"DTIN", "DTDR"}, {"DTFI", "DTFO"}};
        for (const auto& pair : kPairs) {
            const Value* a = find(tags, pair[0]);
            const Value* b = find(tags, pair[1]);
            // When either half of a pair is present both are written, the other as 0; a value that
            // is not a number also counts as 0.
            if (!a && !b) continue;
            putWord(out, tagCode(pair[0]), 'L', a ? std::uint32_t(a->toInt64().value_or(0)) : 0);
            putWord(out, tagCode(pair[1]), 'L', b ? std::uint32_t(b->toInt64().value_or(0)) : 0);
        }
        // Keyframes come last because eight zero bytes follow their list.
        if (const Value* v = find(tags, "CTLp"); v && !putKeyframes(out, *v, depth)) return false;
        return true;
    }

private:
    static const Value* find(const Dictionary& d, std::string_view key)
    {
        auto it = d.find(key);
        return it == d.end() ? nullptr : &it->second;
    }

    bool tooLarge()
    {
        ec_ = std::make_error_code(std::errc::value_too_large);
        return false;
    }

    static void putLE32(Data& out, std::uint32_t w)
    {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(w >> (8 * i)));
    }

    // Size and type share one word, so a size must stay within 24 bits. A PRCS number starts 50 52
    // 43 53 04 00 00 4C. Nothing is appended when the size is refused.
    bool header(Data& out, std::uint32_t code, char type, std::uint64_t size)
    {
        if (size > MetadataTupleStream::kMaxPayload) return tooLarge();
        out.push_back(std::uint8_t(code >> 24));
        out.push_back(std::uint8_t(code >> 16));
        out.push_back(std::uint8_t(code >> 8));
        out.push_back(std::uint8_t(code));
        putLE32(out, std::uint32_t(size) | std::uint32_t(std::uint8_t(type)) << 24);
        return true;
    }

    // Rounds the length of the whole buffer, which is right because each tuple starts at a
    // multiple of four.
    static void pad(Data& out) { out.resize((out.size() + 3) & ~std::size_t{3}, 0); }

    bool putBytes(Data& out, std::uint32_t code, char type, std::span<const std::uint8_t> bytes)
    {
        // The size is recorded without the padding: five bytes are written with size 5 and three
        // zero bytes after them.
        if (!header(out, code, type, bytes.size())) return false;
        out.insert(out.end(), bytes.begin(), bytes.end());
        pad(out);
        return true;
    }

    void putWord(Data& out, std::uint32_t code, char type, std::uint32_t w)
    {
        header(out, code, type, 4);
        putLE32(out, w);
    }

    // Skipped (true) when the value is not a number.
    bool putInt(Data& out, std::uint32_t code, char type, const Value& v, std::uint32_t mask = 0xFFFFFFFF)
    {
        // Keeps the low 32 bits, then the mask: -1 is stored as FF FF FF FF and reads back as -1,
        // while 300 under the mask 0xFF becomes 44.
        if (auto i = v.toInt64()) putWord(out, code, type, std::uint32_t(*i) & mask);
        return true;
    }

    // Text: at most 255 bytes (never cutting a character), a zero byte, padding.
    static std::optional<std::string> encodableText(const Value& v)
    {
        const std::string* s = v.text();
        if (!s || s->empty()) return std::nullopt;
        std::size_t n = std::min<std::size_t>(s->size(), 255);
        // When the byte after the cut continues a character, the cut moves back to that
        // character's start: 254 ASCII letters and a two-byte character leave 254 bytes.
        if (n < s->size())
            while (n > 0 && (std::uint8_t((*s)[n]) & 0xC0) == 0x80) --n;
        return s->substr(0, n);
    }

    void putTextBytes(Data& out, std::uint32_t code, std::string_view s)
    {
        // Unlike putBytes, the recorded size includes the zero byte and the padding: three letters
        // give 4, and four give 8.
        header(out, code, 'c', (s.size() + 4) & ~std::size_t{3});
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        pad(out);
    }

    bool putText(Data& out, std::uint32_t code, const Value& v)
    {
        if (auto s = encodableText(v)) putTextBytes(out, code, *s);
        return true;
    }

    bool putNested(Data& out, std::uint32_t code, const Value& v, int depth)
    {
        const Dictionary* d = v.dictionary();
        if (!d) return true;
        // The header needs the size, so the nested stream is finished in its own buffer first.
        Data nested;
        if (!write(nested, *d, depth + 1)) return false;
        return putBytes(out, code, 0, nested);
    }

    bool putPairs(Data& out, bool isRegister, const Value& v)
    {
        const Dictionary* d = v.dictionary();
        if (!d) return true;
        const std::uint32_t nameCode = tagCode(isRegister ? "REGN" : "TAGN");
        const std::uint32_t valueCode = tagCode(isRegister ? "REGV" : "TAGV");
        for (const auto& [name, value] : *d) {
            const auto encodedName = encodableText(Value(name));
            // An empty name has no encoding, so its value is left out with it.
            if (!encodedName) continue;
            // The name is written only once the value is known to be text or a number; a name
            // without a value would stay pending in the reader. Empty text is kept here, as four
            // zero bytes.
            if (value.isText()) {
                putTextBytes(out, nameCode, *encodedName);
                putTextBytes(out, valueCode, encodableText(value).value_or(std::string()));
            } else if (auto i = value.toInt64()) {
                putTextBytes(out, nameCode, *encodedName);
                putWord(out, valueCode, 'L', std::uint32_t(*i));
            }
        }
        return true;
    }

    bool putKeyframes(Data& out, const Value& v, int depth)
    {
        const Array* list = v.array();
        if (!list) return true;
        for (const Value& element : *list) {
            const Dictionary* d = element.dictionary();
            if (!d) continue;
            std::uint32_t words[2] = {0, 0};
            // Anything but an array of exactly two leaves both words 0.
            if (const Value* cd = find(*d, kKeyframeDataKey); cd && cd->array() && cd->array()->size() == 2) {
                words[0] = std::uint32_t((*cd->array())[0].toInt64().value_or(0));
                words[1] = std::uint32_t((*cd->array())[1].toInt64().value_or(0));
            }
            Data nested;
            // The two words are not written again inside the nested stream, because their key is
            // not a tag and write skips it.
            if (!write(nested, *d, depth + 1)) return false;
            if (!header(out, tagCode("CTLp"), 0, std::uint64_t(nested.size()) + 8)) return false;
            putLE32(out, words[0]);
            putLE32(out, words[1]);
            out.insert(out.end(), nested.begin(), nested.end());
        }
        // Written even after an empty list. Reader sees a tuple with tag 0 and size 0, which it
        // steps over as unknown.
        out.resize(out.size() + 8, 0);
        return true;
    }

    // Writes one value in the layout of its kind. A value of another type is skipped and counts as
    // success; false means only that something was too large or nested too deeply.
    bool put(Data& out, std::uint32_t code, const TagInfo& info, const Value& v, int depth)
    {
        switch (info.kind) {
        case TagKind::Text: return putText(out, code, v);
        case TagKind::FourCC:
            if (const std::string* s = v.text()) {
                std::uint8_t four[4] = {0, 0, 0, 0};  // a short code is zero-padded
                std::memcpy(four, s->data(), std::min<std::size_t>(s->size(), 4));
                return putBytes(out, code, 'F', four);
            }
            return true;
        case TagKind::IntegerL: return putInt(out, code, 'L', v);
        case TagKind::IntegerH:
        case TagKind::IntegerHOut: return putInt(out, code, 'H', v);
        case TagKind::PixelRatio: return putInt(out, code, 'R', v);
        case TagKind::Integer16: return putInt(out, code, 'B', v, 0xFFFF);
        case TagKind::Integer8: return putInt(out, code, 'B', v, 0xFF);
        case TagKind::Float:
            if (auto d = v.toDouble()) putFloats(out, code, std::span(&*d, 1));
            return true;
        case TagKind::FloatGroup: {
            const Array* a = v.array();
            if (!a || a->size() != info.count) return true;
            // Sized for the largest count in the tag table, 12 for COLM. Collecting the numbers
            // first means that a bad element drops the whole group and leaves no half-written
            // tuple.
            double values[12];
            for (std::size_t i = 0; i < a->size(); ++i) {
                auto d = (*a)[i].toDouble();
                if (!d) return true;
                values[i] = *d;
            }
            putFloats(out, code, std::span(values, a->size()));
            return true;
        }
        case TagKind::Raw: {
            const Data* d = v.data();
            if (!d) return true;
            // An identifier always takes 16 bytes: a longer one is cut.
            if (code == tagCode("GUID")) {
                std::uint8_t g[16] = {};  // a short identifier is zero-padded
                std::memcpy(g, d->data(), std::min<std::size_t>(d->size(), 16));
                return putBytes(out, code, 'G', g);
            }
            return putBytes(out, code, 'c', *d);
        }
        case TagKind::IntegerArray: {
            const Array* a = v.array();
            if (!a) return true;
            // Collected apart from out, so an element that is not a number drops the whole array.
            Data words;
            for (const Value& e : *a) {
                auto i = e.toInt64();
                if (!i) return true;
                putLE32(words, std::uint32_t(*i));
            }
            return putBytes(out, code, 'H', words);
        }
        case TagKind::Nested: return putNested(out, code, v, depth);
        case TagKind::NestedList:
            if (const Array* a = v.array())
                for (const Value& e : *a)
                    if (!putNested(out, code, e, depth)) return false;
            return true;
        case TagKind::IntegerList:
            if (const Array* a = v.array())
                for (const Value& e : *a) putInt(out, code, 'H', e);
            return true;
        case TagKind::TextList:
            if (const Array* a = v.array())
                for (const Value& e : *a) putText(out, code, e);
            return true;
        case TagKind::Keyframes:  // written last, by write()
        case TagKind::RegisterName:
        case TagKind::RegisterValue:
        case TagKind::TagName:
        case TagKind::TagValue: return true;  // written from the "REG " and "TAG " dictionaries
        }
        return true;
    }

    void putFloats(Data& out, std::uint32_t code, std::span<const double> values)
    {
        header(out, code, 'f', values.size() * 4);
        for (double d : values) {
            // Values are rounded to single precision, so 0.1 reads back as the nearest float and
            // not as the same double; 1.5 is exact and gives 00 00 C0 3F.
            const float f = float(d);
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            putLE32(out, bits);
        }
    }

    std::error_code& ec_;
};

}  // namespace

Dictionary MetadataTupleStream::read(std::span<const std::uint8_t> buffer, std::int64_t length, myGUID* guid,
                                     std::error_code& ec)
{
    // Cleared first because Reader only ever sets it; afterwards it speaks for this call alone.
    ec.clear();
    return Reader(guid, ec).read(buffer, length, 0);
}

std::optional<Data> MetadataTupleStream::write(const Dictionary& tags, std::error_code& ec)
{
    ec.clear();
    Data out;
    // A failed write may have filled part of out, which is thrown away here.
    if (!Writer(ec).write(out, tags, 0)) return std::nullopt;
    return out;
}

}  // namespace qb
