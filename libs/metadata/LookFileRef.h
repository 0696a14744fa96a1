#pragma once
// A look: a colour lookup table (a cube of RGB float triples) kept as a binary LUT file
// "<CRC>.qblook" in the looks folder, named by the CRC-32 of its table. A LookFileRef is the
// application's handle on one such file; it also turns XML look files into LUT files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qb {

class LookFileRef {
public:
    static constexpr std::size_t kHeaderSize = 64;  // QBLOOK_HEADER
    static constexpr int kMaxTableSize = 64;        // entries along each axis
    static constexpr std::size_t kNameField = 40;
    static constexpr std::uint32_t kVersion = 2;

    // CRC 0, version 0, modifier 0, no name.
    LookFileRef() = default;
    // The entry that stands for no look.
    static LookFileRef initNone();
    // Reads a LUT file's header. Nothing (with `ec`) when the file cannot be read, is shorter
    // than its header, or its name is not eight hexadecimal digits.
    static std::optional<LookFileRef> initFromPath(const std::filesystem::path& path, std::error_code& ec);
    // Display name, version and CRC of `other`; the modifier stays 0.
    static LookFileRef initFromRef(const LookFileRef& other);
    // Writes a LUT file for each table of an XML look file and copies the XML file into the
    // looks folder. Answers the reference of the last LUT file written (an empty one when
    // every table was there already); nothing after an alert, or with `ec` when the file
    // cannot be read or parsed, a table is short, or a file cannot be written.
    static std::optional<LookFileRef> initFromLookFile(const std::filesystem::path& path, std::error_code& ec);

    // Writes the LUT file of `crc`: `lutRec` holds room for the header and 12 × size³ bytes of
    // table, and its header is filled here. False with `ec` clear when a version 2 file of that
    // CRC exists already (the reference is then unchanged); false with `ec` set on errors.
    bool generateLUTFile(std::uint32_t crc, std::span<std::uint8_t> lutRec, int size, std::string_view displayName,
                         std::error_code& ec);

    int version() const { return version_; }
    std::uint32_t CRC() const { return fileCRC_; }
    // The name, with "_<modifier>" when a modifier is set; nothing without a name.
    std::optional<std::string> displayName() const;
    void makeNameUnique(int modifier) { displayNameModifier_ = modifier; }
    // Case-insensitive comparison of the display names: -1, 0 or 1.
    int lookNameCompare(const LookFileRef& other) const;
    bool isInArray(std::span<const LookFileRef> refs) const;
    int length() const { return 0; }

    static std::filesystem::path looksFolder();
    static std::filesystem::path lutFilePath(std::uint32_t crc);

private:
    std::uint32_t fileCRC_ = 0;
    int version_ = 0;
    int displayNameModifier_ = 0;
    std::optional<std::string> displayName_;
};

}  // namespace qb
