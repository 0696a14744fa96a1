#pragma once
// What the last read of a project package leaves for the document's saves and reverts. The
// edit-bin records that rebuilt no clip (their movie not found, the relink cancelled), each with a
// codec clip's sidecar and thumbnail as the package held them, and the stored storyboard the
// engine would not read: saves write them back in their place as they were read, so that a clip
// is never lost because its file was away for one session. And the metadata files the read wrote
// from the package's sidecars, which a failed revert removes.

#include "libs/common/Value.h"

#include <QStringList>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

namespace qb::document {

class PackageContents;

class PackageReadState {
public:
    // A read begins: nothing restored yet.
    void startRead() { restoredFiles_.clear(); }
    void addRestoredFile(std::filesystem::path file) { restoredFiles_.insert(std::move(file)); }
    const std::set<std::filesystem::path>& restoredFiles() const { return restoredFiles_; }

    // The edit bin is read again or emptied: the records kept from before go.
    void forgetEditBinRecords() { unreadEditBinRecords_.clear(); }
    // An edit-bin record that rebuilt no clip, read after `rowsBefore` rows of the bin.
    void keepEditBinRecord(std::size_t rowsBefore, qb::Value record, std::optional<qb::Data> sidecar,
                           std::optional<qb::Data> thumbnail);
    // The file names of the kept records' movies; `noMovie` for a record naming none.
    QStringList keptMovieNames(const QString& noMovie) const;
    // Writes the kept records from `next` on that stand before bin row `row` (all that are left
    // for SIZE_MAX) into `contents`, with their sidecar and thumbnail; answers where the next
    // call starts.
    std::size_t writeEditBinRecords(std::size_t next, std::size_t row, PackageContents& contents) const;
    // Where bin row `row` stands in the written bin, among the kept records.
    std::size_t writtenRowOf(std::size_t row) const;

    // The storyboard as stored, while no storyboard of the document's own replaces it.
    void keepStoryboard(std::vector<qb::Value> stored) { unreadStoryboard_ = std::move(stored); }
    void forgetStoryboard() { unreadStoryboard_.reset(); }
    const std::optional<std::vector<qb::Value>>& unreadStoryboard() const { return unreadStoryboard_; }

private:
    struct UnreadEditBinRecord {
        std::size_t rowsBefore = 0;
        qb::Value record;
        std::optional<qb::Data> sidecar;
        std::optional<qb::Data> thumbnail;
    };
    std::vector<UnreadEditBinRecord> unreadEditBinRecords_;
    std::optional<std::vector<qb::Value>> unreadStoryboard_;
    std::set<std::filesystem::path> restoredFiles_;
};

}  // namespace qb::document
