/*
 * Keeps settings as one property-list file and goes to the disk on each read or change, with no
 * cached values. Reads pass through load without a lock, while setValue holds an exclusive lock
 * across load, edit and rewrite, so that two writers cannot lose each other's changes.
 */
#include "PreferenceDomain.h"

#include "Xdg.h"
#include "libs/common/FileUtil.h"
#include "libs/common/ValuePlist.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace qb::platform {
namespace {

// Holds an flock for the lifetime of the object. Failure is reported through error(), which must
// be checked before relying on the lock.
class FileLock {
public:
    FileLock(const std::filesystem::path& path, int operation)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            ec_ = {errno, std::generic_category()};
            return;
        }
        // A signal can interrupt the blocking flock, and without the retry that would be reported
        // as a failure to lock.
        while (::flock(fd_, operation) != 0) {
            if (errno == EINTR) continue;
            ec_ = {errno, std::generic_category()};
            break;
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    const std::error_code& error() const { return ec_; }

private:
    int fd_ = -1;
    std::error_code ec_;
};

// Missing file: an empty domain. Unreadable or not a dictionary: an error.
std::optional<Dictionary> load(const std::filesystem::path& file, std::error_code& ec)
{
    auto bytes = readWholeFile(file, ec, 64u << 20);
    if (!bytes) {
        if (ec == std::errc::no_such_file_or_directory) {
            ec.clear();
            return Dictionary{};
        }
        return std::nullopt;
    }
    // A zero-length file counts as an empty domain, so the next setValue fills it instead of
    // failing as it does on a malformed file.
    if (bytes->empty()) return Dictionary{};
    auto value = valueFromPlist(std::span<const std::uint8_t>(*bytes));
    if (!value || !value->isDictionary()) {
        ec = std::make_error_code(std::errc::illegal_byte_sequence);
        return std::nullopt;
    }
    return std::move(*value->dictionary());
}

}  // namespace

PreferenceDomain::PreferenceDomain(std::string domain, std::filesystem::path folder)
    : domain_(std::move(domain)), folder_(std::move(folder))
{
}

std::filesystem::path PreferenceDomain::path() const
{
    return (folder_.empty() ? xdgConfigHome() : folder_) / (domain_ + ".plist");
}

std::optional<Dictionary> PreferenceDomain::copyAll(std::error_code& ec) const
{
    // Writers replace the file by rename, so a plain read always sees a whole file.
    return load(path(), ec);
}

std::optional<Value> PreferenceDomain::copyValue(std::string_view key) const
{
    // The error is dropped here; a caller that must tell an absent key from an unreadable file
    // uses copyAll.
    std::error_code ec;
    auto all = copyAll(ec);
    if (!all) return std::nullopt;
    auto it = all->find(key);
    if (it == all->end()) return std::nullopt;
    return std::move(it->second);
}

bool PreferenceDomain::setValue(std::string_view key, const Value& value, std::error_code& ec)
{
    ec.clear();
    const auto file = path();
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return false;
    // The lock sits on a separate file because the rename puts a new inode at the list's path, and
    // a lock on the old inode would not exclude a writer that opens the new one. It is taken
    // before load so that the edit starts from the latest contents.
    FileLock lock(file.string() + ".lock", LOCK_EX);
    if (lock.error()) {
        ec = lock.error();
        return false;
    }
    auto all = load(file, ec);
    if (!all) return false;
    if (value.isNull())
        all->erase(std::string(key));
    else
        all->insert_or_assign(std::string(key), value);
    std::string err;
    // Serialising comes before any writing, so a value that cannot be expressed as a property list
    // leaves the stored file as it was.
    auto bytes = valueToPlist(Value(std::move(*all)), PlistFormat::Xml, &err);
    if (!bytes) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    return writeFileAtomically(
        file, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), ec);
}

}  // namespace qb::platform
