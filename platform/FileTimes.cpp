/*
 * Reads both timestamps with one statx call and answers the earlier, comparing seconds first and
 * nanoseconds only on a tie.
 */
#include "FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qb::platform {

std::optional<std::timespec> fileCreationTime(const std::filesystem::path& path)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return std::nullopt;
    const std::timespec modified{time_t(sx.stx_mtime.tv_sec), long(sx.stx_mtime.tv_nsec)};
    // Without this bit the file system gave no birth time, so stx_btime must not be read.
    if (!(sx.stx_mask & STATX_BTIME)) return modified;
    const std::timespec born{time_t(sx.stx_btime.tv_sec), long(sx.stx_btime.tv_nsec)};
    const bool bornFirst = born.tv_sec < modified.tv_sec ||
                           (born.tv_sec == modified.tv_sec && born.tv_nsec < modified.tv_nsec);
    return bornFirst ? born : modified;
}

}  // namespace qb::platform
