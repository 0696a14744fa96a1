/*
 * Runs one caller-supplied edit on the override file, from loading to replacing it, inside an
 * exclusive file lock.
 */
#include "OverrideUpdate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace qb {

bool updateOverride(const std::function<void(MetadataDictionary&)>& change, std::error_code& ec)
{
    ec.clear();
    const auto file = MetadataDictionary::overridePath();
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return false;
    // The override is replaced whole, so a lock on it would stay with the old file.
    const std::string lockPath = file.string() + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        ec = {errno, std::generic_category()};
        return false;
    }
    int locked;
    // A signal can interrupt the wait; only then is the lock tried again.
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    bool ok = false;
    if (locked != 0) {
        ec = {errno, std::generic_category()};
    } else if (auto md = MetadataDictionary::initFromOverride(ec)) {
        change(*md);
        ok = md->writeToOverride(ec);
    }
    ::close(fd);  // drops the lock
    return ok;
}

}  // namespace qb
