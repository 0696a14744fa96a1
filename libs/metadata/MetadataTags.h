#pragma once
// The tags of the codec metadata tuple stream: each tag's value kind (how it is read and
// written), which values the dictionary accepts under it, and its display name.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qb {

enum class TagKind : std::uint8_t {
    Text,         // 'c': text, cut to 255 bytes, zero-terminated
    FourCC,       // 'F': four characters
    IntegerL,     // 'L': signed 32-bit
    IntegerH,     // 'H': signed 32-bit
    IntegerHOut,  // 'H', written but not read back
    PixelRatio,   // 'R': signed 32-bit
    Integer16,    // 'B': low 16 bits
    Integer8,     // 'B': low 8 bits
    Float,        // 'f': one float
    FloatGroup,   // 'f': exactly `count` floats
    Raw,          // 'c' ('G' for GUID): the bytes
    IntegerArray, // 'H': 32-bit words
    Nested,       // 0: a stream of its own
    NestedList,   // 0: one tuple per array element
    Keyframes,    // 0: two words and a stream per element, 8 zero bytes after the list
    IntegerList,  // 'H': one tuple per array element
    TextList,     // 'c': one tuple per array element
    RegisterName,
    RegisterValue,
    TagName,
    TagValue,
};

// What MetadataDictionary::addObject takes under a tag.
enum class TagAccepts : std::uint8_t { Anything, Number, Data, ArrayOfCount, Nothing };

struct TagInfo {
    TagKind kind;
    std::uint8_t count;  // FloatGroup: the number of floats
    TagAccepts accepts;
};

// Tags are the four bytes in reading order, first byte most significant here.
constexpr std::uint32_t tagCode(std::string_view tag)
{
    return (std::uint32_t(std::uint8_t(tag[0])) << 24) | (std::uint32_t(std::uint8_t(tag[1])) << 16) |
           (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint32_t(std::uint8_t(tag[3]));
}

// The tag's entry, or nothing for a text that is not a known tag.
const TagInfo* findTag(std::string_view tag);
const TagInfo* findTag(std::uint32_t code);

// The display name of a tag, or nothing for a tag without one.
std::optional<std::string_view> tagDisplayName(std::string_view tag);

// Keys of a metadata dictionary that are not tags.
inline constexpr std::string_view kRegisterKey = "REG ";
inline constexpr std::string_view kTagPairKey = "TAG ";
inline constexpr std::string_view kKeyframeDataKey = "CTLPData";

}  // namespace qb
