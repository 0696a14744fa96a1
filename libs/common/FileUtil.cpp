#include "FileUtil.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace qb {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

const std::error_category& fileCategory()
{
    struct Category : std::error_category {
        const char* name() const noexcept override { return "qb.file"; }
        std::string message(int) const override { return "not a regular file"; }
    };
    static const Category category;
    return category;
}

std::error_code make_error_code(FileError e) { return {static_cast<int>(e), fileCategory()}; }

int openRegularFile(const std::filesystem::path& path, std::error_code& ec, std::uint64_t maxSize)
{
    ec.clear();
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) {
        ec = lastError();
        return -1;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        ec = lastError();
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ec = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory) : make_error_code(FileError::notRegular);
        return -1;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
        ec = std::make_error_code(std::errc::file_too_large);
        return -1;
    }
    const int flags = ::fcntl(f.fd, F_GETFL);
    if (flags < 0 || ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ec = lastError();
        return -1;
    }
    const int fd = f.fd;
    f.fd = -1;
    return fd;
}

bool isReadableRegularFile(const std::filesystem::path& path, std::error_code& ec, std::uint64_t maxSize)
{
    Fd f{openRegularFile(path, ec, maxSize)};
    return f.fd >= 0;
}

std::optional<Data> readWholeFile(const std::filesystem::path& path, std::error_code& ec, std::uint64_t maxSize)
{
    Fd f{openRegularFile(path, ec, maxSize)};
    if (f.fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        ec = lastError();
        return std::nullopt;
    }
    Data out(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(f.fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            return std::nullopt;
        }
        if (n == 0) break;  // the file shrank while we read it
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes, std::error_code& ec)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// A temporary's name is the target's name, this marker and mkostemp's six letters or digits:
// distinct enough that no file of the user's is taken for a temporary.
constexpr std::string_view kTemporaryMarker = ".qbsave-";
constexpr std::size_t kRandomLength = 6;

bool isTemporaryOf(std::string_view entry, std::string_view target)
{
    if (entry.size() != target.size() + kTemporaryMarker.size() + kRandomLength ||
        entry.substr(0, target.size()) != target ||
        entry.substr(target.size(), kTemporaryMarker.size()) != kTemporaryMarker)
        return false;
    for (char c : entry.substr(entry.size() - kRandomLength))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Removes the temporaries of `target` that earlier writes left when they were killed. A
// writer holds a lock on its temporary until it is renamed, so a temporary that can be locked
// belongs to no running write; one that is locked, or is not a plain file, is left alone.
void removeStaleTemporaries(int folder, std::string_view target)
{
    const int listing = ::dup(folder);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryOf(entry->d_name, target))
            continue;
        Fd f{::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        struct stat held {}, named {};
        if (f.fd < 0 || ::fstat(f.fd, &held) != 0 || !S_ISREG(held.st_mode) || ::flock(f.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        // The name must still be the file that was locked.
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Makes a temporary for `path` and locks it; -1 with errno set on failure. A cleaner of
// another write may remove the file between its creation and the lock: then another is made.
// Where the file system has no locks the temporary goes unlocked, and no cleaner can remove it.
int makeTemporary(const std::string& path, std::string& name)
{
    for (;;) {
        name = path;
        name += kTemporaryMarker;
        name.append(kRandomLength, 'X');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        int r;
        while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if (r != 0 || ::fstat(fd, &st) != 0 || st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::error_code& ec)
{
    ec.clear();
    const std::filesystem::path parent = path.parent_path();
    Fd folder{::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0) {
        ec = lastError();
        return false;
    }
    // Stale temporaries go first: a full disk may be full of them.
    removeStaleTemporaries(folder.fd, path.filename().native());

    std::string tmp;
    Fd f{makeTemporary(path.string(), tmp)};
    if (f.fd < 0) {
        ec = lastError();
        return false;
    }
    // Keep the permissions of the file being replaced; a new file gets the usual 0644 under umask.
    struct stat st {};
    mode_t mode = 0666;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    bool ok = ::fchmod(f.fd, mode) == 0 || (ec = lastError(), false);
    ok = ok && writeAll(f.fd, bytes, ec);
    ok = ok && (::fsync(f.fd) == 0 || (ec = lastError(), false));
    // The lock stays on a second descriptor until the rename, so that no cleaner takes the
    // temporary for a stale one; closing the first still reports a late write error.
    Fd lock{ok ? ::dup(f.fd) : -1};
    ok = ok && (lock.fd >= 0 || (ec = lastError(), false));
    if (ok) {
        const int fd = f.fd;
        f.fd = -1;
        ok = ::close(fd) == 0 || (ec = lastError(), false);
    }
    ok = ok && (::rename(tmp.c_str(), path.c_str()) == 0 || (ec = lastError(), false));
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself must reach the disk, or a power failure can bring the old file back.
    // A file system that cannot sync folders (EINVAL) has nothing more to do.
    if (::fsync(folder.fd) != 0 && errno != EINVAL) {
        ec = lastError();
        return false;
    }
    return true;
}

}  // namespace qb
