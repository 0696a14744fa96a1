#include "MovieTemporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <utility>

namespace qb {
namespace {

constexpr std::string_view kConversionMarker = ".qbconv-";
constexpr std::string_view kExportMarker = ".qbexport-";
constexpr std::size_t kRandomLetters = 6;
// Room in a file name's 255 bytes for the dot, the marker and the letters.
constexpr std::size_t kBaseBytes = 200;
constexpr std::string_view kRecordPrefix = "job-";
// A record holds one folder's path.
constexpr std::size_t kRecordMaxBytes = 8192;

bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool endsWithRandomLetters(std::string_view name)
{
    return name.size() >= kRandomLetters &&
           std::all_of(name.end() - std::ptrdiff_t(kRandomLetters), name.end(), isAlnum);
}

bool isRecordName(std::string_view name)
{
    return name.size() == kRecordPrefix.size() + kRandomLetters &&
           name.substr(0, kRecordPrefix.size()) == kRecordPrefix && endsWithRandomLetters(name);
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Makes a file from `pattern` (ending in six X) and locks it; the descriptor, or -1 with `error`.
int makeLockedFile(std::string& pattern, int* error)
{
    const std::string model = pattern;
    for (int attempt = 0; attempt < 100; ++attempt) {
        pattern = model;
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        int r;
        while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // A cleaner may have taken it between its making and the lock. (A file system without
        // locks still gets its file, as before there were locks.)
        struct stat st{};
        if (r != 0 || ::fstat(fd, &st) != 0 || st.st_nlink > 0) return fd;
        ::close(fd);
    }
    *error = EEXIST;
    return -1;
}

// Opens and locks `name` in `dirFd` when it is a regular file no living process locks; -1
// otherwise. `held` gets what was locked, to be checked against the name before it goes.
int lockIfDead(int dirFd, const char* name, struct stat& held)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes `name` only when it still names the file that was locked.
void removeIfSame(int dirFd, const char* name, const struct stat& held)
{
    struct stat named{};
    if (::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        ::unlinkat(dirFd, name, 0);
}

// Calls `each` for every entry of `folder` (with the folder's descriptor); false when it
// cannot be listed.
template <class Each>
bool forEachEntry(const std::string& folder, Each each)
{
    Fd dirFd{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dirFd.fd < 0) return false;
    const int listing = ::dup(dirFd.fd);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) each(dirFd.fd, entry->d_name);
    ::closedir(dir);
    return true;
}

void syncFolder(const std::string& folder)
{
    Fd dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
}

std::mutex recordsMutex;
std::filesystem::path& recordsFolder()
{
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path currentRecordsFolder()
{
    std::lock_guard lock(recordsMutex);
    return recordsFolder();
}

}  // namespace

MovieTemporary::~MovieTemporary() { discard(); }

MovieTemporary::MovieTemporary(MovieTemporary&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      lock_(std::exchange(other.lock_, -1)),
      sent_(std::exchange(other.sent_, 0)),
      record_(std::exchange(other.record_, {})),
      recordLock_(std::exchange(other.recordLock_, -1))
{
}

MovieTemporary& MovieTemporary::operator=(MovieTemporary&& other) noexcept
{
    if (this != &other) {
        discard();
        path_ = std::exchange(other.path_, {});
        lock_ = std::exchange(other.lock_, -1);
        sent_ = std::exchange(other.sent_, 0);
        record_ = std::exchange(other.record_, {});
        recordLock_ = std::exchange(other.recordLock_, -1);
    }
    return *this;
}

MovieTemporary MovieTemporary::create(const std::string& destination, MovieJob job, int* error)
{
    const std::filesystem::path p(destination);
    const std::string folder = p.parent_path().empty() ? std::string(".") : p.parent_path().string();
    removeDeadMovieTemporaries(folder);

    MovieTemporary made;
    const std::string_view marker = job == MovieJob::exportMovie ? kExportMarker : kConversionMarker;
    made.path_ = folder + "/." + p.filename().string().substr(0, kBaseBytes) + std::string(marker) +
                 std::string(kRandomLetters, 'X');
    made.lock_ = makeLockedFile(made.path_, error);
    if (made.lock_ < 0) {
        made.path_.clear();
        return made;
    }
    // mkostemp makes it private; the movie gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(made.lock_, 0666 & ~mask);

    // The record is a help for the next start, not a condition of the job: without one, the
    // next job into the folder still cleans it.
    const std::filesystem::path records = currentRecordsFolder();
    if (!records.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(records, ec);
        const std::string absolute = std::filesystem::absolute(folder, ec).lexically_normal().string();
        int recordError = 0;
        made.record_ = (records / kRecordPrefix).string() + std::string(kRandomLetters, 'X');
        made.recordLock_ = ec ? -1 : makeLockedFile(made.record_, &recordError);
        if (made.recordLock_ < 0 ||
            ::write(made.recordLock_, absolute.data(), absolute.size()) != ssize_t(absolute.size())) {
            if (made.recordLock_ >= 0) {
                ::unlink(made.record_.c_str());
                ::close(made.recordLock_);
            }
            made.record_.clear();
            made.recordLock_ = -1;
        }
    }
    return made;
}

bool MovieTemporary::sync(int* error) const
{
    if (lock_ >= 0 && ::fsync(lock_) == 0) return true;
    *error = lock_ < 0 ? EBADF : errno;
    return false;
}

void MovieTemporary::startWriteback()
{
    constexpr long long kStep = 16ll << 20;
    struct stat st {};
    if (lock_ < 0 || ::fstat(lock_, &st) != 0 || st.st_size - sent_ < kStep) return;
    // A hint only: what it cannot start, the sync before the rename still writes.
    ::sync_file_range(lock_, sent_, st.st_size - sent_, SYNC_FILE_RANGE_WRITE);
    sent_ = st.st_size;
}

void MovieTemporary::keep()
{
    if (lock_ >= 0) syncFolder(std::filesystem::path(path_).parent_path().string());
    path_.clear();
    release();
}

void MovieTemporary::discard()
{
    // Removed while still locked: no cleaner ever finds a living job's movie unlocked.
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    release();
}

void MovieTemporary::release()
{
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    sent_ = 0;
    if (!record_.empty()) ::unlink(record_.c_str());
    record_.clear();
    if (recordLock_ >= 0) ::close(recordLock_);
    recordLock_ = -1;
}

bool isMovieTemporaryName(std::string_view name)
{
    if (name.empty() || name.front() != '.' || !endsWithRandomLetters(name)) return false;
    for (const std::string_view marker : {kConversionMarker, kExportMarker}) {
        const std::size_t tail = marker.size() + kRandomLetters;
        // A name before the marker: ".qbconv-Ab3xY9" alone is nobody's movie.
        if (name.size() >= tail + 2 && name.substr(name.size() - tail, marker.size()) == marker) return true;
    }
    return false;
}

void removeDeadMovieTemporaries(const std::string& folder)
{
    forEachEntry(folder, [](int dirFd, const char* name) {
        if (!isMovieTemporaryName(name)) return;
        struct stat held{};
        Fd f{lockIfDead(dirFd, name, held)};
        if (f.fd >= 0) removeIfSame(dirFd, name, held);
    });
}

void setRunningJobRecords(const std::filesystem::path& folder)
{
    std::lock_guard lock(recordsMutex);
    recordsFolder() = folder;
}

void removeTemporariesOfDeadJobs()
{
    const std::filesystem::path records = currentRecordsFolder();
    if (records.empty()) return;
    forEachEntry(records.string(), [](int dirFd, const char* name) {
        if (!isRecordName(name)) return;
        struct stat held{};
        Fd f{lockIfDead(dirFd, name, held)};
        if (f.fd < 0) return;
        std::string folder(std::size_t(std::min<off_t>(held.st_size, kRecordMaxBytes)), '\0');
        if (::pread(f.fd, folder.data(), folder.size(), 0) == ssize_t(folder.size()) && !folder.empty() &&
            folder.front() == '/')
            removeDeadMovieTemporaries(folder);
        removeIfSame(dirFd, name, held);
    });
}

}  // namespace qb
