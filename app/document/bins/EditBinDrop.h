#pragma once
// What the bins take from a drag, without a window: dropped paths flattened into the files a bin
// wants, the edit bin's test of a file drop, its row moves, and the row list an edit-bin drag
// carries. Data from a drag may come from any program: its rows are checked before any is used.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::document {

// How far below a dropped folder files are looked for.
inline constexpr int kDropFolderDepth = 6;

// The edit bin's files: movies of the intermediate codec and sound files. The split of a drop
// into these compares extensions with their case, as users' files have always been judged.
inline constexpr const char* kEditBinMovieExtension = "mov";
inline const std::vector<std::string> kEditBinAudioExtensions{"m4a", "caf", "wav", "aiff", "mp3"};
// What the edit bin flattens a drop with: the movie extension, then the audio ones.
std::vector<std::string> editBinDropExtensions();

class EditBinDrop {
public:
    // Whether a movie is one of the intermediate codec: nothing when it does not open.
    using CodecProbe = std::function<std::optional<bool>(const std::string& path)>;

    // The files of dropped paths, in the order dropped: a folder's files (walked
    // `kDropFolderDepth` levels down, judged by extension only, links to folders followed once)
    // whose extension is one of `extensions` ignoring case; a dropped "mov" movie only when it
    // is of the codec; any other dropped file when its extension is listed. Nothing when no
    // path was given. `watch`, when given, is asked at every entry met and ends the walk with
    // false (what was found so far is answered).
    static std::optional<std::vector<std::string>> flattenedFilePaths(const std::vector<std::string>& paths,
                                                                      const std::vector<std::string>& extensions,
                                                                      const CodecProbe& probe,
                                                                      const std::function<bool()>& watch = {});

    struct EditBinFiles {
        std::vector<std::string> movies;
        std::vector<std::string> audio;
    };
    // The movies and sound files among flattened paths, each in order.
    static EditBinFiles editBinFiles(const std::vector<std::string>& flattened);

    // Whether the edit bin takes dropped paths: any sound file or existing folder; else the first
    // "mov" movie that opens decides (only the codec's). Cheap while hovering: it stops there.
    static bool editBinTakesFiles(const std::vector<std::string>& paths, const CodecProbe& probe);

    // The bin's order after `moved` rows (ascending, in range) were dropped at `dropRow` (0 to
    // `count`; beyond is the end): element i is the row that now stands at i. The moved rows keep
    // their order and land together where they were dropped.
    static std::vector<std::size_t> reorderedRows(std::size_t count, const std::vector<std::size_t>& moved,
                                                  std::size_t dropRow);

    // The drag data of edit-bin rows; nothing when it cannot be written.
    static std::optional<std::string> rowsData(const std::vector<std::size_t>& rows);
    // The rows of drag data as `rowsData` wrote them, ascending: nothing (the reason in `error`)
    // for unreadable data, another shape (the clipboard's settings pair among them), no rows,
    // a row twice, or a row at or past `rowCount`.
    static std::optional<std::vector<std::size_t>> rowsFromData(std::string_view data, std::size_t rowCount,
                                                                std::string* error = nullptr);
};

}  // namespace qb::document
