/*
 * Decides what the bins take from a drag, given paths, row numbers or drag bytes. For files,
 * editBinTakesFiles gives a quick yes or no, flattenedFilePaths turns folders and files into one
 * list, and editBinFiles splits that list into movies and sounds. For row moves, rowsData writes
 * the dragged rows, rowsFromData checks and sorts them, and reorderedRows relies on that sorting
 * to work out the new order. Nothing is remembered between calls, and the codec test is handed in
 * by the caller.
 */
#include "app/document/bins/EditBinDrop.h"

#include "app/document/bins/EditBinClipboard.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "libs/utilities/CardNames.h"
#include "libs/utilities/QBLimitedDirectoryEnumerator.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qb::document {

namespace {

namespace fs = std::filesystem;
using qb::utilities::pathExtension;
using qb::utilities::sameIgnoringCase;

bool listedIgnoringCase(std::string_view extension, const std::vector<std::string>& extensions)
{
    return std::any_of(extensions.begin(), extensions.end(),
                       [extension](const std::string& e) { return sameIgnoringCase(extension, e); });
}

// Links are followed, and a path that cannot be examined counts as no folder instead of throwing.
bool isFolder(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// "/clips//" becomes "/clips", so that the folder prefix built from it has exactly one slash; a
// lone "/" is kept.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::nullopt_t refuse(std::string* error, std::string reason)
{
    if (error) *error = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::vector<std::string> editBinDropExtensions()
{
    std::vector<std::string> all{kEditBinMovieExtension};
    all.insert(all.end(), kEditBinAudioExtensions.begin(), kEditBinAudioExtensions.end());
    return all;
}

std::optional<std::vector<std::string>> EditBinDrop::flattenedFilePaths(const std::vector<std::string>& paths,
                                                                         const std::vector<std::string>& extensions,
                                                                         const CodecProbe& probe,
                                                                         const std::function<bool()>& watch)
{
    // No paths at all gives nothing, while paths that yield no file give an empty list: callers
    // can tell the two apart.
    if (paths.empty()) return std::nullopt;
    std::vector<std::string> files;
    const auto going = [&watch] { return !watch || watch(); };
    for (const std::string& dropped : paths) {
        if (dropped.empty()) continue;
        if (!going()) break;
        const std::string path = withoutTrailingSlash(dropped);
        if (isFolder(path)) {
            // The walk answers each file once, through link loops and past unreadable folders.
            qb::utilities::QBLimitedDirectoryEnumerator walk(path, kDropFolderDepth);
            // Entries are joined to the folder by text, and the root already ends in the slash.
            const std::string prefix = path == "/" ? path : path + "/";
            while (const std::optional<std::string> entry = walk.nextObject()) {
                if (!going()) return files;
                // The probe is not asked here, so the result can hold folder movies of another
                // codec.
                if (listedIgnoringCase(pathExtension(*entry), extensions)) files.push_back(prefix + *entry);
            }
            continue;
        }
        const std::string extension = pathExtension(path);
        // This branch does not consult `extensions`: a dropped codec movie is taken even when the
        // list has no "mov". With no probe, or a movie that does not open, the file counts as not
        // the codec's.
        if (sameIgnoringCase(extension, kEditBinMovieExtension)) {
            // Movies dropped one by one must be the codec's; others are left out without a word.
            if (probe && probe(path).value_or(false)) files.push_back(path);
        } else if (listedIgnoringCase(extension, extensions)) {
            files.push_back(path);
        }
    }
    return files;
}

EditBinDrop::EditBinFiles EditBinDrop::editBinFiles(const std::vector<std::string>& flattened)
{
    EditBinFiles split;
    for (const std::string& path : flattened) {
        const std::string extension = pathExtension(path);
        // The comparison is exact, unlike the one that flattened the paths: an extension that
        // matched there only by ignoring case lands in neither list.
        if (extension == kEditBinMovieExtension)
            split.movies.push_back(path);
        else if (std::find(kEditBinAudioExtensions.begin(), kEditBinAudioExtensions.end(), extension) !=
                 kEditBinAudioExtensions.end())
            split.audio.push_back(path);
    }
    return split;
}

// The tests run from cheap to costly: names alone, then a look at the disk for folders, then the
// probe, which has to open movies.
bool EditBinDrop::editBinTakesFiles(const std::vector<std::string>& paths, const CodecProbe& probe)
{
    const auto audio = [](const std::string& path) {
        const std::string extension = pathExtension(path);
        return std::find(kEditBinAudioExtensions.begin(), kEditBinAudioExtensions.end(), extension) !=
               kEditBinAudioExtensions.end();
    };
    if (std::any_of(paths.begin(), paths.end(), audio)) return true;
    if (std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return !p.empty() && isFolder(p); }))
        return true;
    for (const std::string& path : paths) {
        if (pathExtension(path) != kEditBinMovieExtension || !probe) continue;
        // A movie that does not open passes the question on. With a broken movie, one of another
        // codec and a codec one in that order, the second settles it and the answer is false.
        if (const std::optional<bool> codec = probe(path)) return *codec;
    }
    return false;
}

std::vector<std::size_t> EditBinDrop::reorderedRows(std::size_t count, const std::vector<std::size_t>& moved,
                                                    std::size_t dropRow)
{
    // Five rows with {1, 3} dropped at 4: the staying rows are 0, 2, 4, two moved rows stood above
    // the drop, so the first 4 - 2 = 2 staying rows come first and the order is 0, 2, 1, 3, 4.
    const std::size_t r = std::min(dropRow, count);
    std::vector<std::size_t> order, staying;
    // This search and the lower_bound below need `moved` ascending, as rowsFromData gives it.
    for (std::size_t i = 0; i < count; ++i)
        if (!std::binary_search(moved.begin(), moved.end(), i)) staying.push_back(i);
    // The moved rows land together before the row they were dropped on, which moves up by the
    // moved rows that stood above it.
    const auto above = std::size_t(std::lower_bound(moved.begin(), moved.end(), r) - moved.begin());
    // The difference is the number of staying rows before the drop only while `moved` has no
    // duplicates; a repeated row would be subtracted twice.
    order.assign(staying.begin(), staying.begin() + std::ptrdiff_t(r - above));
    for (std::size_t row : moved)
        if (row < count) order.push_back(row);
    order.insert(order.end(), staying.begin() + std::ptrdiff_t(r - above), staying.end());
    return order;
}

// The bytes carry the same data type as the clipboard item, so the type alone cannot tell them
// apart. The clipboard's pair is refused in rowsFromData because its first element is data and not
// a number.
std::optional<std::string> EditBinDrop::rowsData(const std::vector<std::size_t>& rows)
{
    qb::Array numbers;
    numbers.reserve(rows.size());
    for (std::size_t row : rows) numbers.emplace_back(static_cast<unsigned long long>(row));
    return qb::facade::pasteboardData(numbers, kEditBinDropDataType);
}

std::optional<std::vector<std::size_t>> EditBinDrop::rowsFromData(std::string_view data, std::size_t rowCount,
                                                                  std::string* error)
{
    qb::Array numbers;
    std::string why;
    if (qb::facade::pasteboardArrayFromData(data, &numbers, kEditBinDropDataType, &why) != 0)
        return refuse(error, "the dragged rows cannot be read: " + why);
    if (numbers.empty()) return refuse(error, "no rows were dragged");
    std::vector<std::size_t> rows;
    rows.reserve(numbers.size());
    for (const qb::Value& number : numbers) {
        std::optional<std::uint64_t> row;
        // Both integer forms are accepted, so a signed 3 and an unsigned 3 name the same row; a
        // negative signed number leaves `row` empty and is refused.
        if (const std::uint64_t* u = number.unsignedInteger()) row = *u;
        else if (const std::int64_t* i = number.integer(); i && *i >= 0) row = std::uint64_t(*i);
        if (!row) return refuse(error, "a dragged row is not a row number");
        // The range is checked while the number is still 64 bits wide, before it is narrowed to a
        // size.
        if (*row >= rowCount)
            return refuse(error, "dragged row " + std::to_string(*row) + " is not in a bin of " +
                                     std::to_string(rowCount) + " rows");
        rows.push_back(std::size_t(*row));
    }
    // Sorting brings equal rows next to each other for the duplicate check and gives the ascending
    // order that reorderedRows needs.
    std::sort(rows.begin(), rows.end());
    if (std::adjacent_find(rows.begin(), rows.end()) != rows.end()) return refuse(error, "a row was dragged twice");
    return rows;
}

}  // namespace qb::document
