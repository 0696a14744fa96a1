#pragma once
// The camera-movie conversion pipe: one clip (mono) or a left and right pair of the maker's
// H.264 movies become one movie of the intermediate codec. Per eye: movie source, H.264
// decode and encode; the right (or only) camera's audio is merged with the video and written.
//
// The pipe also finds the maker's clips under a folder or among dropped files: it groups the
// files of one recording into series and pairs the left camera's recordings ("3D_L…") with
// the right camera's ("3D_R…"), looking on the card for a partner the files given lack.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/sources/MovieSource.h"
#include "libs/transcode/QBStagedConversionPipe.h"

namespace qb::zorvi {

class QB_ZORVI_Transcode : public qb::transcode::QBStagedConversionPipe {
public:
    QB_ZORVI_Transcode();
    explicit QB_ZORVI_Transcode(const qb::Value& configuration);
    // Null when no source is given: [right (or only), left].
    static std::unique_ptr<QB_ZORVI_Transcode> withSources(const MediaSources& sources);
    ~QB_ZORVI_Transcode() override;

    bool startRender(int mode, const qb::Value& parameters) override;

    bool stereo() const { return stereo_; }

    // Clip finding. The clips come out in two dictionaries keyed "0000", "0001", …: the right
    // one holds every clip (the right eye of a pair, or a single clip), the left one the left
    // eye of each pair under its right eye's key. Clips other than H.264 are left out.
    // The maker's movies in the folder and in its camera folders, three levels down at most.
    bool processTreeAtPath(const std::filesystem::path& path, qb::Value* leftClips, qb::Value* rightClips,
                           std::optional<qb::transcode::PluginAlert>* error) override;
    // The movies among "file:" URLs (other URLs and files are passed over); false when none
    // gave a clip. The error is never set.
    bool processURLs(const qb::Value& urls, qb::Value* leftClips, qb::Value* rightClips,
                     std::optional<qb::transcode::PluginAlert>* error) override;
    // One movie for one eye (1 the left, any other the right), keyed by its file name; a file
    // of the other eye, or one that cannot be read, gives false and says why in `error`.
    bool processDirectoryAtPath(const std::filesystem::path& path, unsigned eye, qb::Value* clips,
                                std::optional<qb::transcode::PluginAlert>* error) override;
    // The other eye's clip description of a stereo file's description, found on its card;
    // null when there is none.
    qb::Value findMatchFor(const qb::Value& description) const;

private:
    bool processPaths(const std::vector<std::filesystem::path>& paths, qb::Value* leftClips, qb::Value* rightClips);

    std::optional<std::string> reelName_;  // of the folder last walked
    std::shared_ptr<qb::sources::QBMediaSource> rightReader_, leftReader_;
    bool stereo_ = false;
};

}  // namespace qb::zorvi
