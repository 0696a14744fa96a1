#include "app/document/PackageOpenRecord.h"

#include "libs/common/PackageWriter.h"

#include <cerrno>
#include <charconv>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::document {

namespace fs = std::filesystem;

namespace {

constexpr char kSuffix[] = ".open";
// Two short lines: the process number and the host name.
constexpr std::size_t kRecordMaxBytes = 512;

std::string thisHost()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

PackageRecordHolder readHolder(int fd)
{
    PackageRecordHolder holder;
    char bytes[kRecordMaxBytes];
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    if (n <= 0) return holder;
    const std::string_view text(bytes, std::size_t(n));
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return holder;
    std::int64_t process = 0;
    if (const auto [at, ec] = std::from_chars(text.data(), text.data() + end, process);
        ec == std::errc() && at == text.data() + end && process > 0)
        holder.process = process;
    const std::string_view rest = text.substr(end + 1);
    holder.host = std::string(rest.substr(0, rest.find('\n')));
    return holder;
}

void writeHolder(int fd)
{
    const std::string text = std::to_string(::getpid()) + "\n" + thisHost() + "\n";
    if (::ftruncate(fd, 0) != 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = ::pwrite(fd, text.data() + done, text.size() - done, off_t(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        done += std::size_t(w);
    }
}

}  // namespace

fs::path PackageOpenRecord::pathFor(const fs::path& package)
{
    const fs::path whole = package.filename().empty() ? package.parent_path() : package;
    return whole.parent_path() / nameBesidePackage(whole.filename().string(), kSuffix);
}

std::optional<PackageRecordHolder> PackageOpenRecord::take(const fs::path& package)
{
    release();
    const fs::path file = pathFor(package);
    // A record let go is removed under its lock; one taken after that removal is on a file no
    // longer at the path, and is taken again on the file now there.
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool writable = true;
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            writable = false;
            fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        if (fd < 0) return std::nullopt;
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            const PackageRecordHolder holder = readHolder(fd);
            ::close(fd);
            if (busy) return holder;
            return std::nullopt;
        }
        if (::lstat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            fd_ = fd;
            // A holder whose name cannot be written is still told of, without it.
            if (writable) writeHolder(fd);
            removable_ = writable;
            package_ = package;
            file_ = file;
            return std::nullopt;
        }
        ::close(fd);
    }
    return std::nullopt;
}

void PackageOpenRecord::release()
{
    if (fd_ < 0) return;
    // Removed while still locked, so that no other program takes the file being removed.
    if (removable_) ::unlink(file_.c_str());
    ::close(fd_);
    fd_ = -1;
    removable_ = false;
    package_.clear();
    file_.clear();
}

}  // namespace qb::document
