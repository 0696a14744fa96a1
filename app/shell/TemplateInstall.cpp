#include "app/shell/TemplateInstall.h"

#include "libs/common/Unzip.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace fs = std::filesystem;

namespace qb::shell {

namespace {

TemplateUnpackHook gHook = nullptr;

const QString kVersionMarker = QStringLiteral("_V");
const QString kCompressedExtension = QStringLiteral(".zvtz");

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Hidden, so that the template list never shows a package being unpacked; the random part
// keeps two installs (two instances of the program) apart.
constexpr std::string_view kTemporaryPrefix = ".zvtz-unpack-";
constexpr std::size_t kRandomLength = 6;

bool isTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kRandomLength ||
      name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
    return false;
  for (char c : name.substr(kTemporaryPrefix.size()))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

void removeTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Temporaries of installs that were killed. A running install holds a lock on its own, so
// only unlocked ones go.
void removeStaleTemporaries(int folder, const fs::path& folderPath) {
  const int listing = ::dup(folder);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) continue;
    Fd f{::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (f.fd < 0 || ::flock(f.fd, LOCK_EX | LOCK_NB) != 0) continue;
    stale.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) removeTree(folderPath / name);
}

// Makes and locks a new temporary folder; its name in `name`.
int makeTemporaryFolder(int folder, std::string& name) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kRandomLength];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    name = kTemporaryPrefix;
    for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    if (::mkdirat(folder, name.c_str(), 0755) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    int r;
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st {};
    // Another install's cleaner may have taken it between mkdir and lock.
    if (r == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

bool hasExtension(const std::string& name, std::string_view extension) {
  if (name.size() <= extension.size()) return false;
  const std::string_view tail = std::string_view(name).substr(name.size() - extension.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != extension[i]) return false;
  return true;
}

// Template packages at the top of the unpacked archive, in name order.
std::vector<std::string> packagesIn(int folder) {
  std::vector<std::string> packages;
  const int listing = ::dup(folder);
  if (listing < 0) return packages;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return packages;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat st {};
    if (!hasExtension(name, ".zvt") ||
        ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
      continue;
    packages.push_back(name);
  }
  ::closedir(dir);
  std::sort(packages.begin(), packages.end());
  return packages;
}

// Moves `name` from `from` to `to` only when `to` has no such name.
bool renameNoReplace(int from, int to, const std::string& name) {
  if (::renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without the flag: the check and the rename are two steps, which is as
  // close as it allows.
  struct stat st {};
  if (::fstatat(to, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(from, name.c_str(), to, name.c_str()) == 0;
}

TemplateUnpackResult failure(std::string why) {
  TemplateUnpackResult r;
  r.error = std::move(why);
  return r;
}

TemplateUnpackResult unpack(qb::ZipReader& reader, const fs::path& templatesFolder,
                            const TemplateUnpackLimits& limits) {
  std::error_code ec;
  fs::create_directories(templatesFolder, ec);
  Fd folder{::open(templatesFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0)
    return failure("cannot be installed: the templates folder cannot be opened (" +
                   std::string(std::strerror(errno)) + ").");

  removeStaleTemporaries(folder.fd, templatesFolder);
  std::string tmpName;
  Fd tmp{makeTemporaryFolder(folder.fd, tmpName)};
  if (tmp.fd < 0)
    return failure("cannot be unpacked: no temporary folder can be made in the templates folder (" +
                   std::string(std::strerror(errno)) + ").");
  struct Remover {
    fs::path path;
    ~Remover() { removeTree(path); }
  } remover{templatesFolder / tmpName};

  qb::UnzipOptions options;
  options.maxEntrySize = limits.maxEntrySize;
  options.maxTotalSize = limits.maxTotalSize;
  options.maxEntries = limits.maxEntries;
  const qb::UnzipResult extracted = reader.extractAll(tmp.fd, options, [](double) {
    if (gHook) gHook(TemplateUnpackPoint::dataWritten);
    return true;
  });
  switch (extracted.status) {
    case qb::UnzipResult::Ok:
      break;
    case qb::UnzipResult::Refused:
      return failure("is damaged or unsafe: " + extracted.message + ".");
    case qb::UnzipResult::Cancelled:
    case qb::UnzipResult::Failed:
      return failure("could not be unpacked: " + extracted.message +
                     (extracted.ec ? " (" + extracted.ec.message() + ")" : std::string()) + ".");
  }

  // Left by the archiving tool of another system; never part of a template.
  removeTree(templatesFolder / tmpName / "__MACOSX");

  const std::vector<std::string> packages = packagesIn(tmp.fd);
  if (packages.empty()) return failure("holds no template package.");

  if (gHook) gHook(TemplateUnpackPoint::beforeMovingIn);
  TemplateUnpackResult result;
  for (const std::string& name : packages) {
    if (!renameNoReplace(tmp.fd, folder.fd, name)) {
      const int err = errno;
      // All or none: what went in already goes back and is removed with the temporary.
      for (const std::string& in : result.installed)
        ::renameat(folder.fd, in.c_str(), tmp.fd, in.c_str());
      ::fsync(folder.fd);
      if (err == EEXIST) return failure("holds the template \"" + name + "\", which is already installed.");
      return failure("could not be installed: \"" + name + "\" cannot be moved into the templates folder (" +
                     std::strerror(err) + ").");
    }
    result.installed.push_back(name);
  }
  ::fsync(folder.fd);
  result.ok = true;
  return result;
}

}  // namespace

int templateVersionFromCompressedTemplateName(const QString& name) {
  if (name.isEmpty()) return 0;
  const qsizetype extension = name.lastIndexOf(kCompressedExtension, -1, Qt::CaseInsensitive);
  if (extension < 0) return 0;
  const qsizetype marker = name.lastIndexOf(kVersionMarker, extension - 1);
  if (marker < 0) return 0;
  const QStringView digits = QStringView(name).mid(marker + kVersionMarker.size(),
                                                   extension - marker - kVersionMarker.size());
  long long n = 0;
  qsizetype i = 0;
  for (; i < digits.size() && digits[i].isDigit() && digits[i].unicode() < 128; ++i) {
    n = n * 10 + (digits[i].unicode() - '0');
    if (n > std::numeric_limits<int>::max()) return 0;
  }
  return i == 0 ? 0 : static_cast<int>(n);
}

QString compressedTemplateUnversionedNameFromTemplateName(const QString& name, bool nameOnly) {
  if (name.isEmpty()) return {};
  // The marker is looked for in the file name: a folder named "x_Videos" is no version.
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  const qsizetype marker = name.indexOf(kVersionMarker, slash + 1);
  if (marker < 0) return {};
  const QString unversioned = name.left(marker) + QStringLiteral(".zvt");
  return nameOnly ? unversioned.mid(slash + 1) : unversioned;
}

QString packageNameOfCompressedTemplate(const QString& archivePath) {
  const QString file = QFileInfo(archivePath).fileName();
  return file.isEmpty() ? QString() : file.chopped(1);
}

bool isCompressedTemplateInstalled(const QString& archivePath, const QString& templatesFolder) {
  const QString package = packageNameOfCompressedTemplate(archivePath);
  if (package.isEmpty() || package == QLatin1String(".") || package == QLatin1String(".."))
    return false;
  return QFileInfo::exists(QDir(templatesFolder).filePath(package));
}

TemplateUnpackResult unpackCompressedTemplate(const fs::path& archive, const fs::path& templatesFolder,
                                              const TemplateUnpackLimits& limits) {
  std::string error;
  std::unique_ptr<qb::ZipReader> reader = qb::ZipReader::open(archive, error);
  if (!reader) return failure("cannot be opened: " + error + ".");
  return unpack(*reader, templatesFolder, limits);
}

TemplateUnpackResult unpackCompressedTemplate(std::span<const std::uint8_t> archive,
                                              const fs::path& templatesFolder,
                                              const TemplateUnpackLimits& limits) {
  std::string error;
  std::unique_ptr<qb::ZipReader> reader = qb::ZipReader::openBuffer(archive, error);
  if (!reader) return failure("cannot be opened: " + error + ".");
  return unpack(*reader, templatesFolder, limits);
}

void setTemplateUnpackHookForTesting(TemplateUnpackHook hook) { gHook = hook; }

}  // namespace qb::shell
