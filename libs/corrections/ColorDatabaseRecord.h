#pragma once
// The record that carries one clip metadata file of a colour database with its name and
// modification date, and the two containers made of records laid end to end: the database
// archive (".cdb", a whole database) and the clip sidecar (".fdb", the files of one clip).
//
// Layout, little-endian, no padding: 42 name bytes (ASCII, NUL-terminated), uint16 version (1),
// uint32 data length N, six uint16 date fields (year, month, day, hour, minute, second, local
// time of the writing machine), then the N data bytes.

#include "libs/common/Value.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qb::corrections {

struct RecordDate {
    std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    // The local calendar fields of `t` on this machine, each truncated to 16 bits.
    static RecordDate fromTime(std::time_t t);
    // The instant these fields name in local time at that date (so a summer date read in winter
    // keeps its summer offset); nothing for fields out of range.
    std::optional<std::time_t> toTime() const;

    friend bool operator==(const RecordDate&, const RecordDate&) = default;
};

struct ColorDatabaseRecord {
    static constexpr std::size_t kNameBytes = 42;
    static constexpr std::size_t kHeaderBytes = 60;
    // Smallest data a clip file may hold to be exported.
    static constexpr std::size_t kMinimumData = 12;

    std::string name;
    std::uint16_t version = 1;
    RecordDate date;
    Data data;

    friend bool operator==(const ColorDatabaseRecord&, const ColorDatabaseRecord&) = default;
};

// A clip file's name: a 36-character base name, a dot and a four-character extension beginning
// with "col" in any case.
bool isClipFileName(std::string_view name);

// Appends the record of one clip file (named as above, at least 12 bytes, its modification date
// in local time). False, with `out` unchanged, when the file does not qualify or cannot be read.
bool appendDatabase(const std::filesystem::path& file, Data& out);

// Appends `record`; false, with `out` unchanged, when its name does not fit the name field or
// its data the length field.
bool appendRecord(const ColorDatabaseRecord& record, Data& out);

struct ContainerContents {
    std::vector<ColorDatabaseRecord> records;
    // Records left out: a name without NUL, not UTF-8, or not a plain file name, or a length that
    // runs past the end (which ends the reading, since the next record cannot be found).
    std::size_t skipped = 0;
    // Bytes after the last whole record too few for a record header.
    bool trailingBytes = false;

    bool damaged() const { return skipped > 0 || trailingBytes; }
};

// Every whole record of a container, whatever its size.
ContainerContents readContainer(std::span<const std::uint8_t> bytes);

// Whether a record name may become a file in a database folder: UTF-8, not empty, no "/", not
// "." or "..".
bool isPlainRecordName(std::string_view name);

struct ExportResult {
    std::size_t records = 0;
    // Entries of the folder that are not clip files (or could not be read).
    std::size_t leftOut = 0;
};

// Writes the archive of a database folder, one record per clip file in listing order, whatever
// its size. A folder without clip files writes nothing and answers 0 records, for the caller to
// say so. Nothing, with `ec` set, when the folder cannot be listed or the archive written.
std::optional<ExportResult> exportDatabase(const std::filesystem::path& folder,
                                           const std::filesystem::path& archive, std::error_code& ec);

// Writes a record's data whole to the file of its name in `folder` and gives the file the
// record's date. The name must be plain; the folder must exist.
bool writeRecordFile(const std::filesystem::path& folder, const ColorDatabaseRecord& record,
                     std::error_code& ec);

struct ImportResult {
    std::size_t written = 0;
    // Newer files the user chose to keep.
    std::size_t kept = 0;
    // Records whose file could not be written; the next record is handled all the same.
    std::size_t failed = 0;
};

// Asked, with the record's name, before a file newer than its record is replaced: true replaces.
using OverwriteNewerQuestion = std::function<bool(const std::string& name)>;

// Writes the records into `folder` (which must exist). A file already there is replaced
// without asking when it is not newer than the record, and only on the question's yes when it
// is newer or its date cannot be read; without a question such files are kept. Each file is
// replaced whole, never removed first.
ImportResult importRecords(std::span<const ColorDatabaseRecord> records, const std::filesystem::path& folder,
                           const OverwriteNewerQuestion& askNewer);

// A file's modification time in whole seconds.
std::optional<std::time_t> modificationTime(const std::filesystem::path& file, std::error_code& ec);

}  // namespace qb::corrections
