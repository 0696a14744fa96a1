/*
 * Packs clip metadata files into records laid end to end and unpacks them again. An export runs
 * from exportDatabase through appendDatabase, which checks and reads one file, to appendRecord,
 * which lays out its bytes in memory; the archive is written once, after the listing has ended.
 * Reading runs the other way: readContainer turns bytes into records and importRecords puts each
 * into a folder through writeRecordFile. The offsets in readContainer must match the order in
 * which appendRecord puts the fields. Dates travel as local calendar fields, so both directions
 * depend on the machine's time zone.
 */
#include "ColorDatabaseRecord.h"

#include "libs/common/FileUtil.h"
#include "libs/common/Utf8.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace qb::corrections {

namespace {

// Written byte by byte, low byte first, so the layout does not depend on the machine's byte order:
// 0x0102 becomes 02 01.
void putU16(Data& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(Data& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint16_t getU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened to 32 unsigned bits before its shift, so a top byte of 0x80 or more cannot
// reach the sign bit of an int.
std::uint32_t getU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// Folds only A to Z, so the answer does not change with the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

RecordDate RecordDate::fromTime(std::time_t t)
{
    std::tm tm{};
    // A time that cannot be converted gives the all-zero date, which toTime turns down because its
    // month is 0.
    if (!::localtime_r(&t, &tm)) return {};
    const auto u16 = [](long v) { return static_cast<std::uint16_t>(v); };
    return {u16(tm.tm_year + 1900L), u16(tm.tm_mon + 1L), u16(tm.tm_mday), u16(tm.tm_hour), u16(tm.tm_min),
            u16(tm.tm_sec)};
}

std::optional<std::time_t> RecordDate::toTime() const
{
    // Second 60 leaves room for a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return {};
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // The zone's offset at that date, not today's.
    tm.tm_isdst = -1;
    const std::time_t t = ::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return {};
    return t;
}

bool isClipFileName(std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const auto base = name.substr(0, dot);
    const auto ext = name.substr(dot + 1);
    // 36 + 1 + 4 makes 41 bytes, which with the closing NUL exactly fills the 42-byte name field.
    // The last character of the extension may be anything.
    return base.size() == 36 && ext.size() == 4 && equalsIgnoringCase(ext.substr(0, 3), "col");
}

// The name gets joined to a folder path, where a slash or a dot name would lead to something other
// than a file directly in that folder.
bool isPlainRecordName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           isUtf8(name);
}

std::optional<std::time_t> modificationTime(const std::filesystem::path& file, std::error_code& ec)
{
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) {
        ec.assign(errno, std::generic_category());
        return {};
    }
    return st.st_mtim.tv_sec;
}

bool appendRecord(const ColorDatabaseRecord& record, Data& out)
{
    // A name of 42 bytes would leave no room for the NUL, and a NUL inside it would cut it short
    // on reading. Both refusals come before the first change to `out`.
    if (record.name.size() >= ColorDatabaseRecord::kNameBytes || record.name.find('\0') != std::string::npos)
        return false;
    if (record.data.size() > UINT32_MAX) return false;
    out.reserve(out.size() + ColorDatabaseRecord::kHeaderBytes + record.data.size());
    out.insert(out.end(), record.name.begin(), record.name.end());
    out.resize(out.size() + (ColorDatabaseRecord::kNameBytes - record.name.size()), 0);
    putU16(out, record.version);
    putU32(out, static_cast<std::uint32_t>(record.data.size()));
    for (std::uint16_t field : {record.date.year, record.date.month, record.date.day, record.date.hour,
                                record.date.minute, record.date.second})
        putU16(out, field);
    out.insert(out.end(), record.data.begin(), record.data.end());
    return true;
}

bool appendDatabase(const std::filesystem::path& file, Data& out)
{
    std::error_code ec;
    const auto mtime = modificationTime(file, ec);
    if (!mtime) return false;
    const std::string name = file.filename().string();
    if (!isClipFileName(name)) return false;
    auto bytes = readWholeFile(file, ec, UINT32_MAX);
    if (!bytes || bytes->size() < ColorDatabaseRecord::kMinimumData) return false;
    ColorDatabaseRecord record{name, 1, RecordDate::fromTime(*mtime), std::move(*bytes)};
    return appendRecord(record, out);
}

ContainerContents readContainer(std::span<const std::uint8_t> bytes)
{
    ContainerContents result;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t left = bytes.size() - offset;
        if (left < ColorDatabaseRecord::kHeaderBytes) {
            result.trailingBytes = true;
            break;
        }
        const std::uint8_t* p = bytes.data() + offset;
        // The header holds the name at 0, the version at 42, this length at 44 and the six date
        // fields from 48; the data starts at 60.
        const std::uint32_t length = getU32(p + 44);
        // The header check above keeps this subtraction from wrapping. With 100 bytes left, a
        // length of up to 40 is accepted.
        if (length > left - ColorDatabaseRecord::kHeaderBytes) {
            // The next record's start is lost with this one.
            ++result.skipped;
            break;
        }
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(p, 0, ColorDatabaseRecord::kNameBytes));
        const std::string_view name(reinterpret_cast<const char*>(p), nul ? static_cast<std::size_t>(nul - p) : 0);
        // A bad name costs only this record: its length is still good, so the offset below finds
        // the next one.
        if (!nul || !isPlainRecordName(name)) {
            ++result.skipped;
        } else {
            ColorDatabaseRecord record;
            record.name = std::string(name);
            record.version = getU16(p + 42);
            record.date = {getU16(p + 48), getU16(p + 50), getU16(p + 52),
                           getU16(p + 54), getU16(p + 56), getU16(p + 58)};
            const auto* data = p + ColorDatabaseRecord::kHeaderBytes;
            record.data.assign(data, data + length);
            result.records.push_back(std::move(record));
        }
        offset += ColorDatabaseRecord::kHeaderBytes + length;
    }
    return result;
}

std::optional<ExportResult> exportDatabase(const std::filesystem::path& folder,
                                           const std::filesystem::path& archive, std::error_code& ec)
{
    ExportResult result;
    Data bytes;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return {};
    // On an error increment makes the iterator equal to the end, so the loop stops and the check
    // after it tells a broken listing from a finished one. No archive is written from a partial
    // listing.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (appendDatabase(it->path(), bytes))
            ++result.records;
        else
            ++result.leftOut;
    }
    if (ec) return {};
    if (result.records == 0) return result;
    if (!writeFileAtomically(archive, bytes, ec)) return {};
    return result;
}

bool writeRecordFile(const std::filesystem::path& folder, const ColorDatabaseRecord& record, std::error_code& ec)
{
    if (!isPlainRecordName(record.name)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const auto file = folder / record.name;
    // The date must be set after the write, since writing gives the file a new modification time.
    if (!writeFileAtomically(file, record.data, ec)) return false;
    // The file holds the record's data either way; a date that cannot be set is reported.
    if (const auto t = record.date.toTime()) {
        // Both access and modification time are set, with zero nanoseconds, to match the whole
        // seconds that modificationTime compares. Where the file system keeps that second,
        // importing the same record again does not find the file newer.
        const struct timespec times[2] = {{*t, 0}, {*t, 0}};
        if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
            ec.assign(errno, std::generic_category());
            return false;
        }
    }
    return true;
}

ImportResult importRecords(std::span<const ColorDatabaseRecord> records, const std::filesystem::path& folder,
                           const OverwriteNewerQuestion& askNewer)
{
    ImportResult result;
    for (const auto& record : records) {
        std::error_code ec;
        if (!isPlainRecordName(record.name)) {
            ++result.failed;
            continue;
        }
        const auto file = folder / record.name;
        // Looks at the entry itself, not through a link, so a link whose target is gone still
        // counts as present. Its date then cannot be read, which leads to the question.
        if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found) {
            const auto existing = modificationTime(file, ec);
            const auto recorded = record.date.toTime();
            // Equal seconds do not count as newer. A date missing on either side does, so that a
            // file is not replaced unasked when the two cannot be compared.
            const bool newer = !existing || !recorded || *existing > *recorded;
            if (newer && !(askNewer && askNewer(record.name))) {
                ++result.kept;
                continue;
            }
        }
        if (writeRecordFile(folder, record, ec))
            ++result.written;
        else
            ++result.failed;
    }
    return result;
}

}  // namespace qb::corrections
