#include "PackageWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qb {
namespace {

namespace fs = std::filesystem;

PackageWriteHook gHook = nullptr;
bool gRefuseExchange = false;

void reach(PackageWritePoint point)
{
    if (gHook) gHook(point);
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// A package's temporary is hidden, named after it, with this marker and six letters or
// digits; the old copy set aside where names cannot be exchanged has the fixed aside suffix,
// so that readers find it.
constexpr std::string_view kTemporaryMarker = ".qbpkg-";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kAsideSuffix = ".qbpkg-aside";
// The save lock's name ends in a word of another length than the random part, so that no
// cleaner takes it for a temporary.
constexpr std::string_view kLockSuffix = ".qbpkg-save";

// The package's name as its temporaries carry it: whole while the longest of them fits in a file
// name, else cut (at a character's start) and told apart from others cut alike by a hash of the
// whole name, so that every name the file system takes for a package can be saved.
std::string nameInTemporaries(const std::string& name)
{
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kAdded =
        1 + std::max({kTemporaryMarker.size() + kRandomLength, kAsideSuffix.size(), kLockSuffix.size()});
    if (name.size() + kAdded <= kNameMax) return name;
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3u;
    char tag[18];
    std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(hash));
    std::size_t keep = kNameMax - kAdded - (sizeof tag - 1);
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + tag;
}

std::string temporaryPrefix(const std::string& name)
{
    return "." + nameInTemporaries(name) + std::string(kTemporaryMarker);
}
std::string asideName(const std::string& name) { return "." + nameInTemporaries(name) + std::string(kAsideSuffix); }
std::string lockName(const std::string& name) { return "." + nameInTemporaries(name) + std::string(kLockSuffix); }

bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isTemporaryOf(std::string_view entry, const std::string& prefix)
{
    if (entry.size() != prefix.size() + kRandomLength || entry.substr(0, prefix.size()) != prefix) return false;
    for (char c : entry.substr(prefix.size()))
        if (!isAlnum(c)) return false;
    return true;
}

bool exists(int folder, const std::string& name)
{
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes a package by name; what cannot be removed is left for a later write to try again.
void removeTree(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

// A folder that cannot be synced (EINVAL: the file system has no such thing) has nothing to do.
bool syncFolder(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

// Makes every file and folder under `root` durable, the root last. Links are synced through
// the folder that holds them, never followed.
bool syncTree(const fs::path& root, int rootFd, std::string& failed, int& err)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (ec) break;
        int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
        if (fs::is_directory(st)) flags |= O_DIRECTORY;
        else if (!fs::is_regular_file(st)) continue;
        Fd f{::open(it->path().c_str(), flags)};
        if (f.fd < 0 || (::fsync(f.fd) != 0 && errno != EINVAL)) {
            failed = it->path().string();
            err = errno;
            return false;
        }
        reach(PackageWritePoint::fileSynced);
    }
    if (ec) {
        failed = root.string();
        err = ec.value();
        return false;
    }
    if (!syncFolder(rootFd)) {
        failed = root.string();
        err = errno;
        return false;
    }
    reach(PackageWritePoint::fileSynced);
    return true;
}

// Folders of the old package carried over deeper than this are refused: a loop or a hostile tree.
constexpr int kMaxCarriedDepth = 64;

bool linkRefused(int err) { return err == EXDEV || err == EPERM || err == EMLINK || err == EOPNOTSUPP || err == ENOSYS; }

// Copies the regular file `name` of `from` into `to`, where the file system makes no links.
bool copyFileAt(int from, int to, const char* name, mode_t mode, int& err)
{
    Fd in{::openat(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    Fd out{in.fd < 0 ? -1 : ::openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777)};
    if (out.fd < 0) {
        err = errno;
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = errno;
            return n == 0;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                err = errno;
                return false;
            }
            done += w;
        }
    }
}

// Carries the entry `name` of the folder `from` into the folder `to`: folders are made again,
// files linked (copied where links cannot be made), symbolic links made again as they read.
// `shown` names the entry for a message.
bool carryEntry(int from, int to, const std::string& name, const fs::path& shown, int depth, std::string& failed,
                int& err)
{
    auto failWith = [&](int why) {
        failed = shown.string();
        err = why;
        return false;
    };
    struct stat st {};
    if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT || failWith(errno);
    if (S_ISREG(st.st_mode)) {
        if (::linkat(from, name.c_str(), to, name.c_str(), 0) == 0) return true;
        if (!linkRefused(errno)) return failWith(errno);
        int why = 0;
        return copyFileAt(from, to, name.c_str(), st.st_mode, why) || failWith(why);
    }
    if (S_ISLNK(st.st_mode)) {
        std::string link(std::size_t(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
        const ssize_t n = ::readlinkat(from, name.c_str(), link.data(), link.size());
        if (n < 0 || std::size_t(n) >= link.size()) return failWith(n < 0 ? errno : ENAMETOOLONG);
        link.resize(std::size_t(n));
        return ::symlinkat(link.c_str(), to, name.c_str()) == 0 || failWith(errno);
    }
    if (!S_ISDIR(st.st_mode)) return failWith(EOPNOTSUPP);  // a device, a pipe or a socket
    if (depth >= kMaxCarriedDepth) return failWith(ELOOP);
    Fd source{::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (source.fd < 0) return failWith(errno);
    // Made writable while filled, given its own permissions after.
    if (::mkdirat(to, name.c_str(), 0700) != 0) return failWith(errno);
    Fd made{::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (made.fd < 0) return failWith(errno);
    const int listing = ::dup(source.fd);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        const int why = errno;
        if (listing >= 0) ::close(listing);
        return failWith(why);
    }
    bool ok = true;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        if (!(ok = carryEntry(source.fd, made.fd, child, shown / child, depth + 1, failed, err))) break;
        errno = 0;
    }
    if (ok && errno != 0) ok = failWith(errno);
    ::closedir(dir);
    return ok && (::fchmod(made.fd, st.st_mode & 07777) == 0 || failWith(errno));
}

// Carries into the new package (open as `fresh`) every entry of the old one at `target` that the
// new one does not hold and the writer does not own.
bool carryUnwritten(const fs::path& target, int fresh, const OwnedEntry& owned, std::string& failed, int& err)
{
    Fd old{::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (old.fd < 0) {
        failed = target.string();
        err = errno;
        return false;
    }
    std::vector<std::string> names;
    {
        const int listing = ::dup(old.fd);
        DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
        if (!dir) {
            failed = target.string();
            err = errno;
            if (listing >= 0) ::close(listing);
            return false;
        }
        while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    for (const std::string& name : names) {
        if (name == "." || name == ".." || exists(fresh, name) || owned(name)) continue;
        if (!carryEntry(old.fd, fresh, name, target / name, 1, failed, err)) return false;
    }
    return true;
}

// The save lock of a package: flock on a file beside it, so that a writer that dies lets go with
// its descriptor and a stale file never blocks a save. The holder removes the file before it lets
// go; a waiter that then gets the lock of a removed file makes it again.
class SaveLock {
public:
    SaveLock(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    ~SaveLock() { release(); }

    // False, with errno set (EWOULDBLOCK when another writer held it all along), when the lock
    // could not be had within the bound.
    bool acquire()
    {
        constexpr int kAttempts = 3000;  // 10 ms apart: half a minute
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            Fd f{::openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)};
            if (f.fd < 0) return false;
            if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK && errno != EINTR) return false;
                const timespec pause{0, 10'000'000};
                ::nanosleep(&pause, nullptr);
                continue;
            }
            if (namesHeld(f.fd)) {
                std::swap(fd_, f.fd);
                return true;
            }
        }
        errno = EWOULDBLOCK;
        return false;
    }
    // Removes the lock file when nobody holds it: what a killed writer left.
    void removeStale()
    {
        Fd f{::openat(folder_, name_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)};
        if (f.fd >= 0 && ::flock(f.fd, LOCK_EX | LOCK_NB) == 0 && namesHeld(f.fd)) ::unlinkat(folder_, name_.c_str(), 0);
    }
    void release()
    {
        if (fd_ < 0) return;
        ::unlinkat(folder_, name_.c_str(), 0);
        ::close(fd_);
        fd_ = -1;
    }

private:
    // Whether the lock's name still leads to the file open as `fd` (a holder removes it before it
    // lets go).
    bool namesHeld(int fd) const
    {
        struct stat held {}, named {};
        return ::fstat(fd, &held) == 0 && ::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }

    int folder_;
    std::string name_;
    int fd_ = -1;
};

bool exchangeRefused(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

bool fail(std::string* error, std::string message)
{
    if (error) *error = std::move(message);
    return false;
}

std::string describe(const std::string& what, int err) { return what + ": " + std::strerror(err); }

}  // namespace

// A name that is not a folder is no temporary of ours and stays.
void removeStaleTemporaryFolders(int folder, const fs::path& parent, const std::string& prefix)
{
    const int listing = ::dup(folder);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryOf(entry->d_name, prefix)) continue;
        Fd f{::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        struct stat held {}, named {};
        if (f.fd < 0 || ::fstat(f.fd, &held) != 0 || ::flock(f.fd, LOCK_EX | LOCK_NB) != 0) continue;
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            removeTree(parent / entry->d_name);
    }
    ::closedir(dir);
}

// Made under the umask's permissions. A cleaner of another write may remove it between its
// creation and the lock: then another is made.
int makeLockedTemporaryFolder(int folder, const std::string& prefix, std::string& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kRandomLength];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        name = prefix;
        for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        if (::mkdirat(folder, name.c_str(), 0777) != 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        int r;
        while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if (r != 0 || ::fstat(fd, &st) != 0 || st.st_nlink > 0) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

std::size_t longestPackageName(const fs::path& folder)
{
    constexpr std::size_t kLongest = 255;
    const long taken = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return taken > 0 ? std::min(std::size_t(taken), kLongest) : kLongest;
}

std::string nameBesidePackage(const std::string& name, std::string_view suffix)
{
    return "." + nameInTemporaries(name) + std::string(suffix);
}

void setPackageWriteHookForTesting(PackageWriteHook hook, bool refuseExchange)
{
    gHook = hook;
    gRefuseExchange = refuseExchange;
}

void restoreInterruptedPackage(const fs::path& target)
{
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string name = target.filename().string();
    const std::string aside = asideName(name);
    Fd folder{::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0) return;
    if (exists(folder.fd, aside)) {
        if (!exists(folder.fd, name)) {
            // Stopped between setting the old aside and moving the new in: the old one is whole.
            if (::renameat(folder.fd, aside.c_str(), folder.fd, name.c_str()) == 0) syncFolder(folder.fd);
        } else {
            // Stopped after the new package was in place: the aside copy is only waste.
            removeTree(parent / aside);
        }
    }
    // The copies of killed writes (a new package never swapped in, or the old one after the
    // swap) hold no lock any more: full copies of the project that nothing will use.
    removeStaleTemporaryFolders(folder.fd, parent, temporaryPrefix(name));
    SaveLock(folder.fd, lockName(name)).removeStale();
}

bool writePackageAtomically(const fs::path& target,
    const std::function<bool(const fs::path& folder, std::string& error)>& fill, std::string* error,
    const OwnedEntry& owned, const ReplaceCheck& mayReplace)
{
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..")
        return fail(error, "cannot save a package named \"" + target.string() + "\"");
    Fd folder{::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0) return fail(error, describe("cannot open the folder of " + target.string(), errno));

    // An earlier write may have been stopped: its old copy comes back first, and stale
    // temporaries go, since a full disk may be full of them.
    restoreInterruptedPackage(target);
    const std::string prefix = temporaryPrefix(name);

    std::string tmpName;
    Fd tmp{makeLockedTemporaryFolder(folder.fd, prefix, tmpName)};
    if (tmp.fd < 0) return fail(error, describe("cannot write " + target.string(), errno));
    const fs::path tmpPath = parent / tmpName;
    // Until the swap the temporary is the new package and goes on any failure; after an
    // exchange it holds the old one and goes all the same.
    struct Remover {
        fs::path path;
        ~Remover()
        {
            if (!path.empty()) removeTree(path);
        }
    } remover{tmpPath};

    struct stat old {};
    bool hadTarget = ::fstatat(folder.fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // The new package keeps the permissions of the folder it replaces.
    if (hadTarget && S_ISDIR(old.st_mode) && ::fchmod(tmp.fd, old.st_mode & 07777) != 0)
        return fail(error, describe("cannot write " + target.string(), errno));

    std::string fillError;
    bool filled = false;
    try {
        filled = fill(tmpPath, fillError);
    } catch (const std::exception& e) {
        fillError = e.what();
    }
    if (!filled) return fail(error, fillError.empty() ? "cannot write the contents of " + target.string() : fillError);

    std::string failed;
    int err = 0;
    if (owned && hadTarget && S_ISDIR(old.st_mode) && !carryUnwritten(target, tmp.fd, owned, failed, err))
        return fail(error, describe("cannot keep " + failed + ", which this save does not write", err));
    // `failed` lies in the temporary, a name the person never chose.
    if (!syncTree(tmpPath, tmp.fd, failed, err)) return fail(error, describe("cannot write " + target.string(), err));
    reach(PackageWritePoint::beforeSwap);

    SaveLock lock(folder.fd, lockName(name));
    if (!lock.acquire())
        return fail(error, errno == EWOULDBLOCK
                               ? "another program has been saving " + target.string() +
                                     " for half a minute and has not finished; save again later"
                               : describe("cannot save " + target.string(), errno));
    if (mayReplace) {
        std::string why;
        if (!mayReplace(why)) return fail(error, why.empty() ? "cannot replace " + target.string() : why);
    }

    bool exchange = !gRefuseExchange;
    bool swapped = false;
    for (int attempt = 0; exchange && !swapped && attempt < 2; ++attempt) {
        const unsigned flags = hadTarget ? RENAME_EXCHANGE : RENAME_NOREPLACE;
        if (::renameat2(folder.fd, tmpName.c_str(), folder.fd, name.c_str(), flags) == 0) {
            swapped = true;
        } else if (exchangeRefused(errno)) {
            exchange = false;
        } else if (errno == EEXIST && !hadTarget) {
            hadTarget = true;  // made meanwhile: exchange with it
        } else if (errno == ENOENT && hadTarget && exists(folder.fd, tmpName)) {
            hadTarget = false;  // removed meanwhile
        } else {
            return fail(error, describe("cannot put the new package in place of " + target.string(), errno));
        }
    }
    fs::path oldCopy = hadTarget ? tmpPath : fs::path();
    if (!swapped) {
        // Names cannot be exchanged here: the old copy goes aside under the name readers know,
        // so that a write stopped before the new one is in can be undone.
        const std::string aside = asideName(name);
        if (hadTarget) {
            if (exists(folder.fd, aside))
                return fail(error, "cannot save " + target.string() + ": an earlier copy is still set aside");
            if (::renameat(folder.fd, name.c_str(), folder.fd, aside.c_str()) != 0 || !syncFolder(folder.fd))
                return fail(error, describe("cannot set the old package aside: " + target.string(), errno));
            reach(PackageWritePoint::oldMovedAside);
        }
        if (::renameat(folder.fd, tmpName.c_str(), folder.fd, name.c_str()) != 0) {
            const int why = errno;
            if (hadTarget && ::renameat(folder.fd, aside.c_str(), folder.fd, name.c_str()) == 0)
                syncFolder(folder.fd);
            return fail(error, describe("cannot put the new package in place of " + target.string(), why));
        }
        oldCopy = hadTarget ? parent / aside : fs::path();
    }
    remover.path.clear();
    reach(PackageWritePoint::swapped);
    if (!syncFolder(folder.fd)) {
        // The new package is in place but not yet durable; the old copy stays until it is.
        return fail(error, describe("cannot make the new package durable: " + target.string(), errno));
    }
    lock.release();
    reach(PackageWritePoint::beforeRemovingOld);
    if (!oldCopy.empty()) removeTree(oldCopy);
    return true;
}

}  // namespace qb
