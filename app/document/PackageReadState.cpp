#include "app/document/PackageReadState.h"

#include "app/document/ZQSProjectPackage.h"

#include <algorithm>
#include <string>

namespace qb::document {

namespace {

const std::string* guidOf(const qb::Value& record)
{
    const qb::Value* guid = record.find("GUID");
    const std::string* text = guid ? guid->text() : nullptr;
    return text && isGuidText(*text) ? text : nullptr;
}

}  // namespace

void PackageReadState::keepEditBinRecord(std::size_t rowsBefore, qb::Value record, std::optional<qb::Data> sidecar,
                                         std::optional<qb::Data> thumbnail)
{
    unreadEditBinRecords_.push_back({rowsBefore, std::move(record), std::move(sidecar), std::move(thumbnail)});
}

QStringList PackageReadState::keptMovieNames(const QString& noMovie) const
{
    QStringList names;
    for (const auto& kept : unreadEditBinRecords_) {
        const qb::Value* path = kept.record.find("moviepath");
        const std::string* text = path ? path->text() : nullptr;
        names << (text ? QString::fromStdString(std::filesystem::path(*text).filename().string()) : noMovie);
    }
    return names;
}

std::size_t PackageReadState::writeEditBinRecords(std::size_t next, std::size_t row, PackageContents& contents) const
{
    for (; next < unreadEditBinRecords_.size() && unreadEditBinRecords_[next].rowsBefore <= row; ++next) {
        const UnreadEditBinRecord& unread = unreadEditBinRecords_[next];
        if (const std::string* guid = guidOf(unread.record)) {
            if (unread.sidecar) contents.add(entry::kSidecarFiles, *guid, "fdb", *unread.sidecar);
            if (unread.thumbnail) contents.add(entry::kEditThumbnails, *guid, "jpg", *unread.thumbnail);
        }
        contents.main.editBin.push_back(unread.record);
    }
    return next;
}

std::size_t PackageReadState::writtenRowOf(std::size_t row) const
{
    return row + std::size_t(std::count_if(unreadEditBinRecords_.begin(), unreadEditBinRecords_.end(),
                                           [&](const UnreadEditBinRecord& r) { return r.rowsBefore <= row; }));
}

}  // namespace qb::document
