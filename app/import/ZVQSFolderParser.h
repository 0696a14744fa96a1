#pragma once
// Card-folder parsers: given a dropped folder or dropped file URLs, one camera family's parser
// finds its clip files, has the family's media source describe each, groups them into series and
// stereo pairs and answers two dictionaries of clip descriptions under the same keys: right-eye
// (or single) clips, and the left-eye partners of the pairs. The camera parsers key by "%04d" of
// the output order, the MXF card parsers by the material number of the clip's UMID.
//
// The parsers keep no state but where to note the files they take up (when the caller asks,
// so that it can tell the user of those that became no clip); one thread calls them at a time. The progress
// sheet of a long list is made and advanced on the calling thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "libs/common/Value.h"

namespace qb::sources {
class QBMediaSource;
}

namespace qb {

// What a parse answers.
namespace parse {
inline constexpr int kSingles = 0;   // only right-eye or single clips (MXF: nothing set)
inline constexpr int kPairs = 1;     // both dictionaries set (MXF: the right one, and for a
                                     // Panasonic card the left one, set)
inline constexpr int kNothing = 12;  // nothing handled
}  // namespace parse

// The progress shown while many dropped files are read. The application makes the UI kit's
// files-read sheet; without a maker nothing is shown.
class FileSearchProgress {
public:
    virtual ~FileSearchProgress() = default;
    // One more file: its name without folder.
    virtual void updateFileProgress(const std::string& fileName) = 0;
};
using FileSearchProgressMaker = std::function<std::unique_ptr<FileSearchProgress>(double minimum, double maximum)>;

// The UI kit's files-read sheet, shown while it lives.
FileSearchProgressMaker filesReadSheetMaker();

// A list of dropped files this long or longer shows the progress sheet.
inline constexpr std::size_t kProgressSheetURLs = 26;

using HandledIndexes = std::optional<std::set<std::size_t>>;

class ZVQSFolderParser {
public:
    virtual ~ZVQSFolderParser() = default;
    // The slots receive the dictionaries; null slots are "missing".
    virtual int processTreeAtPath(const std::filesystem::path& folder, qb::Value* leftClips,
                                  qb::Value* rightClips) const;
    virtual int processURLs(const std::vector<std::string>& urls, qb::Value* leftClips, qb::Value* rightClips,
                            const std::optional<std::string>& reelName) const;
    // Whether the file is not yet described by any description of the list.
    virtual bool filePathNotInList(const std::filesystem::path& path, const std::vector<qb::Value>& list) const;
    // Every file a parse takes up to describe is appended here, described or not (none: not
    // noted). Not owned.
    void setTakenUpFiles(std::vector<std::string>* files) { takenUp_ = files; }
    // Asked before each file a parse takes up, with its path: whether to go on. No stops the
    // parse there (its answer then covers the files taken up so far); a long import shows its
    // progress and heeds its Cancel button through this.
    using FileWatch = std::function<bool(const std::filesystem::path& file)>;
    void setFileWatch(FileWatch watch) { watch_ = std::move(watch); }

protected:
    // Notes the file as taken up; false when the parse is to stop instead.
    bool takeUp(const std::filesystem::path& file) const {
        if (watch_ && !watch_(file)) return false;
        if (takenUp_) takenUp_->push_back(file.string());
        return true;
    }

private:
    std::vector<std::string>* takenUp_ = nullptr;
    FileWatch watch_;
};

// The maker's JPEG still sequences: one clip per folder and name prefix.
class ZorviVantJPGParser : public ZVQSFolderParser {
public:
    // Where a still sequence's card begins: the parent of a camera folder, else the file's folder.
    static std::filesystem::path folderRootPath(const std::filesystem::path& file);

    int processTreeAtPath(const std::filesystem::path& folder, qb::Value* leftClips,
                          qb::Value* rightClips) const override;
    int processTreeAtPath(const std::filesystem::path& folder, qb::Value* leftClips, qb::Value* rightClips,
                          HandledIndexes* handledIndexes) const;
    int processURLs(const std::vector<std::string>& urls, qb::Value* leftClips, qb::Value* rightClips,
                    const std::optional<std::string>& reelName) const override;
    // The reel parser is not used: still sequences name their reel themselves.
    int processURLs(const std::vector<std::string>& urls, qb::Value* leftClips, qb::Value* rightClips,
                    const std::optional<std::string>& reelName, const qb::sources::QBMediaSource* reelParser,
                    HandledIndexes* handledIndexes) const;
    bool filePathNotInList(const std::filesystem::path& path, const std::vector<qb::Value>& list) const override;
};

// The maker's MP4 movies (and ".mov" movies as single clips).
class ZorviMP4Parser : public ZVQSFolderParser {
public:
    // Made for a list of kProgressSheetURLs or more; none by default.
    static void setProgressSheetMaker(FileSearchProgressMaker maker);

    // The path when it is a movie or a folder worth importing from, else nothing.
    static std::optional<std::filesystem::path> checkDirectory(const std::filesystem::path& path);

    // Answers kSingles (not kNothing) when it finds no movie.
    int processTreeAtPath(const std::filesystem::path& folder, qb::Value* leftClips,
                          qb::Value* rightClips) const override;
    int processURLs(const std::vector<std::string>& urls, qb::Value* leftClips, qb::Value* rightClips,
                    const std::optional<std::string>& reelName) const override;
    // Without a reel name, `reelParser` names each file's reel (none without one).
    int processURLs(const std::vector<std::string>& urls, qb::Value* leftClips, qb::Value* rightClips,
                    const std::optional<std::string>& reelName, const qb::sources::QBMediaSource* reelParser,
                    HandledIndexes* handledIndexes) const;
    bool filePathNotInList(const std::filesystem::path& path, const std::vector<qb::Value>& list) const override;
};

// The clip folder of a Panasonic card (CONTENTS/CLIP). A stereo card's two eyes share the
// material number of their UMID; the instance number tells them apart (1 the left-hand list).
// The other cards beside this one are searched for the other eye.
class PanasonicMXFParser : public ZVQSFolderParser {
public:
    int processTreeAtPath(const std::filesystem::path& folder, qb::Value* leftClips,
                          qb::Value* rightClips) const override;
};

// The clip folder of a Canon card (CONTENTS/CLIPS001): one folder per clip.
class CanonMXFParser : public ZVQSFolderParser {
public:
    int processTreeAtPath(const std::filesystem::path& folder, qb::Value* leftClips,
                          qb::Value* rightClips) const override;
};

// The key of an MXF clip: the UMID's material number, the text from index 32. Nothing for a
// UMID too short to hold one.
std::optional<std::string> umidMaterialKey(const std::string& umid);

}  // namespace qb
