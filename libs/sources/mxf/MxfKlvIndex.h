#pragma once
// Our own reading of an MXF file's index table segments, for the essence libavformat cannot
// place exactly (clip-wrapped essence: one KLV holding every edit unit). The file is walked KLV
// by KLV from the start; the index entries give each edit unit's stream offset inside the first
// picture or sound essence element. Every count and length is checked against the bytes that
// hold it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qb::sources {

struct MxfIndexedUnit {
    std::int64_t fileOffset = 0;
    std::uint32_t size = 0;
};

struct MxfKlvIndex {
    std::int64_t essenceOffset = -1;  // the first essence element's value, absolute
    std::int64_t essenceLength = 0;
    std::vector<MxfIndexedUnit> units;
    std::string error;  // why the index stopped short, empty when whole
};

// Reads the index of the file's bytes `data` (a whole small file, or a file read through
// `readMxfKlvIndex`).
MxfKlvIndex parseMxfKlvIndex(const std::uint8_t* data, std::size_t size);

// Reads the file's KLV structure (essence values are skipped, not read).
std::optional<MxfKlvIndex> readMxfKlvIndex(const std::filesystem::path& path);

}  // namespace qb::sources
