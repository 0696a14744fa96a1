#include "app/document/MovieRoom.h"

#include "app/uikit/DiskSpaceNumber.h"

#include <algorithm>
#include <cstdint>

namespace qb {

namespace {

QString bytes(std::int64_t n) { return diskSpaceString(double(n)); }
QString bytes(std::uint64_t n) { return diskSpaceString(double(n)); }

QString volumeName(const VolumeInfo& v) { return QString::fromStdString(v.name); }

bool exceedsLargestFile(const JobSpaceFacts& job) {
    return job.volume && job.volume->maximumFileSize && *job.volume->maximumFileSize < std::uint64_t(std::max<std::int64_t>(job.estimatedSize, 0));
}

QueueAlert largestFileAlert(const JobSpaceFacts& job) {
    return {QStringLiteral("File too large for destination volume."),
            QStringLiteral("Maximum file size on volume \"%1\" is %2, %3 requires %4")
                .arg(volumeName(*job.volume), bytes(*job.volume->maximumFileSize), job.fileName,
                     bytes(job.estimatedSize))};
}

// "1.20GB available on "home", Trip.mov requires 4.30GB": the room a volume has for a movie.
QString roomText(std::int64_t available, const VolumeInfo& v, const QString& what, std::int64_t needed) {
    return QStringLiteral("%1 available on \"%2\", %3 requires %4")
        .arg(bytes(std::max<std::int64_t>(available, 0)), volumeName(v), what, bytes(needed));
}

std::int64_t available(const VolumeInfo& v) {
    return v.availableCapacity ? std::int64_t(std::min<std::uint64_t>(*v.availableCapacity, INT64_MAX)) : 0;
}

}  // namespace

std::optional<QueueAlert> checkJobFitsVolume(const JobSpaceFacts& job) {
    if (!job.volume) return std::nullopt;
    const VolumeInfo& v = *job.volume;
    const std::uint64_t size = std::uint64_t(std::max<std::int64_t>(job.estimatedSize, 0));
    const bool tooBigForFile = v.maximumFileSize && *v.maximumFileSize < size;
    const bool tooBigForVolume = v.totalCapacity && *v.totalCapacity < size;
    if (!tooBigForFile && !tooBigForVolume) return std::nullopt;
    const QString total = v.totalCapacity ? bytes(*v.totalCapacity) : QStringLiteral("unknown");
    QueueAlert alert{QStringLiteral("File too large for destination volume."), {}};
    if (v.maximumFileSize)
        alert.informative = QStringLiteral("Volume \"%1\" is %2 with a maximum file size of %3, %4 requires %5")
                                .arg(volumeName(v), total, bytes(*v.maximumFileSize), job.fileName, bytes(job.estimatedSize));
    else
        alert.informative = QStringLiteral("Volume \"%1\" is %2, %3 requires %4")
                                .arg(volumeName(v), total, job.fileName, bytes(job.estimatedSize));
    return alert;
}

std::vector<QueueAlert> checkRoomForStart(const std::vector<JobSpaceFacts>& jobs) {
    std::vector<QueueAlert> alerts;
    struct Need {
        const VolumeInfo* volume;
        std::int64_t bytes;
    };
    std::vector<Need> needs;  // in the order the volumes first appear
    for (const JobSpaceFacts& job : jobs) {
        if (job.status == 2 || !job.volume) continue;
        auto it = std::find_if(needs.begin(), needs.end(),
                               [&](const Need& n) { return n.volume->mountPoint == job.volume->mountPoint; });
        if (it == needs.end()) it = needs.insert(needs.end(), Need{&*job.volume, 0});
        it->bytes += std::max<std::int64_t>(job.estimatedSize, 0);
        if (exceedsLargestFile(job)) alerts.push_back(largestFileAlert(job));
    }
    for (const Need& need : needs) {
        const std::optional<std::int64_t> usable = usableRoom(*need.volume);
        if (!usable || *usable >= need.bytes) continue;
        alerts.push_back({QStringLiteral("Not enough room for converted files."),
                          QStringLiteral("%1 available on \"%2\", conversions need %3")
                              .arg(bytes(std::max<std::int64_t>(*usable, 0)), volumeName(*need.volume), bytes(need.bytes))});
    }
    return alerts;
}

std::optional<QueueAlert> checkRoomForSingleStart(const JobSpaceFacts& job) {
    if (!job.volume) return std::nullopt;
    if (exceedsLargestFile(job)) return largestFileAlert(job);
    const std::optional<std::int64_t> usable = usableRoom(*job.volume);
    if (!usable || *usable >= job.estimatedSize) return std::nullopt;
    return QueueAlert{QStringLiteral("Not enough room for conversion"),
                      roomText(*usable, *job.volume, job.fileName + QStringLiteral(" conversion"), job.estimatedSize)};
}

std::optional<QueueAlert> checkRoomForExport(const JobSpaceFacts& movie) {
    if (!movie.volume) return std::nullopt;
    if (exceedsLargestFile(movie)) return largestFileAlert(movie);
    const VolumeInfo& v = *movie.volume;
    if (!v.availableCapacity || available(v) >= movie.estimatedSize) return std::nullopt;
    return QueueAlert{QStringLiteral("Not enough room for the export."),
                      roomText(available(v), v, movie.fileName, movie.estimatedSize) +
                          QStringLiteral(" (an estimate). The export stops when the disk is full.")};
}

QueueAlert diskFullAlert(const JobSpaceFacts& movie, const QString& then) {
    QString text = movie.fileName + QStringLiteral(" could not be written");
    if (!movie.folder.isEmpty()) text += QStringLiteral(" to the folder \"%1\"").arg(movie.folder);
    if (movie.volume && movie.volume->availableCapacity && movie.estimatedSize > 0)
        text += QStringLiteral(": ") + roomText(available(*movie.volume), *movie.volume, QStringLiteral("it"),
                                                movie.estimatedSize);
    return {QStringLiteral("The disk is full."),
            text + QStringLiteral(". Make room on its disk, then %1.").arg(then)};
}

}  // namespace qb
