#pragma once
// Series and stereo pairs of the maker's camera files. A camera splits a long recording into
// files numbered one after the other (a series); a stereo rig's left and right cameras name
// their files "3D_L…" and "3D_R…". The matcher groups match records into series and pairs
// each right-eye record with the left-eye record shot at the same time, by frame size, frame
// count and the time since the previous file. The other-eye search finds the partner of one
// file by walking the card it lies on.

#include <filesystem>
#include <memory>
#include <vector>

#include "libs/common/Value.h"
#include "libs/utilities/ZorviMatchDescription.h"

namespace qb::sources {
class QBMediaSource;
}

namespace qb::utilities {

using MatchRecords = std::vector<std::shared_ptr<ZorviMatchDescription>>;

// The files the other-eye search may look at, at most, and describe per eye.
inline constexpr std::size_t kMaxCandidateFiles = 8192;
inline constexpr std::size_t kMaxFilesPerEye = 512;

class ZorviFileMatcher {
public:
    // One record per clip description, in the same order.
    static MatchRecords MakeSeries(const std::vector<qb::Value>& clipDescriptions);
    // Sorts by FileCreateTimeCompare and numbers the series: a record that chains onto the
    // one before it (same series shape, a stereo-style name before it, file numbers rising)
    // shares its series number; its time gap is the seconds since that one's creation.
    static void MarkSeries(MatchRecords& records);
    // Pairs right-eye and left-eye records: first neighbouring pairs of series files (level 1),
    // then single files, one pass per level from 2, while a pass still pairs.
    static void MatchSeries(MatchRecords& right, MatchRecords& left);

    // The other eye's record of a stereo file, found by walking the card around it: movies
    // are described by `movies`, still sequences by `stills` (JPEG files are passed over
    // without one). Nothing for a file that is not the maker's, one lying on the desktop
    // outside a stereo folder, or one without a partner.
    static std::shared_ptr<ZorviMatchDescription> findMatchFor(const ZorviMatchDescription& file,
                                                               const qb::sources::QBMediaSource& movies,
                                                               const qb::sources::QBMediaSource* stills);
};

// Whether a file is not described yet by any description of the list: a movie is listed when a
// description's first file is the same movie (names compared without regard to case); a still
// when a description's first file is a JPEG in the same folder whose name starts with the same
// four characters (one still sequence per folder and name prefix).
bool movieFilePathNotInList(const std::filesystem::path& path, const std::vector<qb::Value>& descriptions);
bool stillFilePathNotInList(const std::filesystem::path& path, const std::vector<qb::Value>& descriptions);

}  // namespace qb::utilities
