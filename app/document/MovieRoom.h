#pragma once
// Whether a volume has room for a movie, and the words when it has not: the conversion queue's
// checks before it queues or starts jobs, the export's before it writes, and the alert both give
// when the disk filled. The callers gather the facts; nothing here reads a disk.

#include "app/document/Volumes.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qb {

// A message and its informative text, as an alert shows them.
struct QueueAlert {
    QString message;
    QString informative;
};

// One job as the volume checks see it.
struct JobSpaceFacts {
    std::int32_t status = 0;
    std::int64_t estimatedSize = 0;       // bytes
    std::optional<VolumeInfo> volume;     // of its destination folder
    QString fileName;                     // last component of its destination
    QString folder;                       // the folder it goes to, as alerts name it (may be empty)
};

// A job about to be queued: its movie must fit the volume's largest file and the volume itself.
// Values the volume does not report are not tested.
std::optional<QueueAlert> checkJobFitsVolume(const JobSpaceFacts& job);

// Before conversions start: every job not completed must fit its volume's largest file, and
// each volume must keep, beside what the movie writer keeps free, room for all its jobs.
// Empty when the start may go on; else one alert per job or volume that stops it.
std::vector<QueueAlert> checkRoomForStart(const std::vector<JobSpaceFacts>& jobs);

// A single job started by hand: the room its volume has left above the writer's reserve, and
// its largest file.
std::optional<QueueAlert> checkRoomForSingleStart(const JobSpaceFacts& job);

// A movie about to be exported: it must fit the volume's largest file and the room the volume
// has now (the whole of it, since the movie is written beside any older one of its name).
std::optional<QueueAlert> checkRoomForExport(const JobSpaceFacts& movie);

// The disk filled while a movie was written: which movie, where, the room its volume has now
// and what the movie needs, as far as they are known; `then` says how to try again once there is
// room ("click Convert again"). Every movie writer of the window says it with these words.
QueueAlert diskFullAlert(const JobSpaceFacts& movie, const QString& then);

}  // namespace qb
