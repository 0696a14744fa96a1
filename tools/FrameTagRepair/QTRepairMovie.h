#pragma once
// The frame-tag repair: makes every frame of a QBHD movie carry one clip GUID and consecutive
// unique frame numbers ("UFRM"), rewriting the two tag values in place inside the frames and
// nothing else. A movie is checked whole (atoms, tables, every sample's place) before the first
// byte is written; a movie that fails any check is left as it was.
//
// Also the diagnostics the developers use: listing a movie's GUIDs and breaking them in fixed
// patterns. They log to standard error.

#include "ProgressBarSupport.h"
#include "SampleTables.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qb::repair {

using GUIDBytes = std::array<std::uint8_t, 16>;

struct UFRMRec {
    std::uint32_t ufrm = 0;  // as it stands in the frame (little-endian), converted
    bool found = false;
};

class QTFileHandler;

class QTRepairMovie {
public:
    // Repairs one movie. With forceNewGUID the clip gets a new random GUID (and, when the
    // first frame's number can be read, numbers counting up from it). False when the movie is
    // refused, a write fails or no frame holds a tag it could rewrite; lastError() says why.
    // Before its first write the decision is recorded in recordPathFor(path), removed when the
    // movie is whole again: a later run finds it and finishes that repair instead of deciding anew.
    bool repairGUIDandUFRMinFile(const std::filesystem::path& path, ProgressBarSupport* progress, bool forceNewGUID);
    const std::string& lastError() const { return error_; }
    static std::filesystem::path recordPathFor(const std::filesystem::path& movie);

    // The first atom of `type` among the siblings from `offset` up to `limit`.
    std::optional<std::uint64_t> scanFor(QTFileHandler& reader, std::uint32_t type, std::uint64_t offset,
                                         std::uint64_t limit);
    std::optional<std::uint64_t> scanForEither(QTFileHandler& reader, std::uint32_t type1, std::uint32_t type2,
                                               std::uint64_t offset, std::uint64_t limit);

    // Diagnostics. readFromFile logs the GUIDs of the first ten chunks; logGUIDs_ForDebug
    // every frame's; breakMOV_ForDebug rewrites GUIDs only: type 0 a random GUID from the middle
    // frame on, type 1 a random GUID in the first frame, type 2 a fresh GUID in every frame.
    bool readFromFile(const std::filesystem::path& path);
    bool logGUIDs_ForDebug(const std::filesystem::path& path);
    bool breakMOV_ForDebug(const std::filesystem::path& path, int breakType);

    // ---- operations on an open movie (descriptor) ----
    // Byte scans from a sample's start for the tag in order, within the sample ("UFRM": within
    // its first 8000 bytes); the value must lie inside the sample too.
    static bool readGUID(GUIDBytes& guid, int fd, std::uint64_t offset, std::uint32_t size);
    static bool readUFRM(std::uint32_t& ufrm, int fd, std::uint64_t offset, std::uint32_t size);
    // Rewrites the tag's value in the frame's metadata (both images of a stereo frame) and no
    // other byte. `found` tells whether the frame holds the tag. False on a read or write error.
    static bool overwriteGUID(const GUIDBytes& guid, int fd, std::uint64_t offset, std::uint32_t size,
                              bool* found = nullptr);
    static bool overwriteUFRM(std::uint32_t ufrm, int fd, std::uint64_t offset, std::uint32_t size,
                              bool* found = nullptr);
    static bool GUIDisSameAsGUID(const GUIDBytes& a, const GUIDBytes& b) { return a == b; }

    static bool readGUIDofFirstSample(GUIDBytes& guid, UFRMRec* ufrm, int fd, const SampleTables& tables);
    static bool readGUIDofSecondSample(GUIDBytes& guid, int fd, const SampleTables& tables);
    static bool readGUIDofLastSample(GUIDBytes& guid, int fd, const SampleTables& tables);
    // Every frame's GUID, and with a starting number every frame's number (first + k).
    // `changed`: some frame was written (false when none held a GUID it could reach).
    static bool repairGUIDSOfAllSamples(int fd, const GUIDBytes& guid, const std::uint32_t* startingUFRM,
                                        const SampleTables& tables, ProgressBarSupport* progress,
                                        std::string& error, bool* changed = nullptr);
    static bool repairGUIDOfFirstSample(int fd, const GUIDBytes& guid, const SampleTables& tables,
                                        ProgressBarSupport* progress, std::string& error);

private:
    // What a repair writes: every frame's GUID (and numbers from firstNumber), or the first's.
    struct Plan {
        enum Action { None, All, First, Refuse } action;
        GUIDBytes guid;
        std::optional<std::uint32_t> firstNumber;
    };
    // The record of an interrupted repair; nullopt when there is none, Refuse (error_ set) when
    // it cannot be trusted.
    std::optional<Plan> loadRecord(const std::filesystem::path& movie);
    bool saveRecord(const std::filesystem::path& movie, const Plan& plan);

    enum class Walk { Repair, Debug, Document };
    // Opens the movie for reading and writing and reads its tables; -1 with error_ set.
    int openMovie(const std::filesystem::path& path, SampleTables& tables, Walk walk);
    bool readTables(int fd, std::uint64_t fileSize, SampleTables& tables, Walk walk);

    std::string error_;
};

}  // namespace qb::repair
