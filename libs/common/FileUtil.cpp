#include "FileUtil.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

std::optional<Data> readWholeFile(const std::filesystem::path& path, std::error_code& ec, std::uint64_t maxSize)
{
    ec.clear();
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        ec = lastError();
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        ec = lastError();
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        ec = std::make_error_code(std::errc::is_a_directory);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
        ec = std::make_error_code(std::errc::file_too_large);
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

bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::error_code& ec)
{
    ec.clear();
    std::string tmp = path.string() + ".XXXXXX";
    Fd f{::mkostemp(tmp.data(), O_CLOEXEC)};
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
    if (ok) {
        const int fd = f.fd;
        f.fd = -1;
        ok = ::close(fd) == 0 || (ec = lastError(), false);
    }
    ok = ok && (::rename(tmp.c_str(), path.c_str()) == 0 || (ec = lastError(), false));
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace qb
