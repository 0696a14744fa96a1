#include "app/shell/TemplateInstall.h"

#include "libs/common/PackageWriter.h"
#include "libs/common/Unzip.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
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

// Hidden, so that the template list never shows a package being unpacked.
const std::string kTemporaryPrefix = ".zvtz-unpack-";

void removeTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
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

// Swaps `name` in `from` with the same name in `to`: the new package goes in whole and the
// old one comes out whole in its place, in one step where the file system allows it. Done
// twice, it puts both back.
bool exchange(int from, int to, const std::string& name) {
  if (::renameat2(from, name.c_str(), to, name.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // Without the flag: the one in `to` is moved aside into `from`, the other one in, and the
  // first takes its name in `from`; a failure on the way moves it back.
  const std::string aside = name + ".qbold";
  if (::renameat(to, name.c_str(), from, aside.c_str()) != 0) return false;
  if (::renameat(from, name.c_str(), to, name.c_str()) != 0) {
    const int err = errno;
    ::renameat(from, aside.c_str(), to, name.c_str());
    errno = err;
    return false;
  }
  ::renameat(from, aside.c_str(), from, name.c_str());
  return true;
}

TemplateUnpackResult failure(std::string why) {
  TemplateUnpackResult r;
  r.error = std::move(why);
  return r;
}

TemplateUnpackResult unpack(qb::ZipReader& reader, const fs::path& templatesFolder,
                            const TemplateUnpackLimits& limits, const TemplateUnpackProgress& progress) {
  std::error_code ec;
  fs::create_directories(templatesFolder, ec);
  Fd folder{::open(templatesFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0)
    return failure("cannot be installed: the templates folder cannot be opened (" +
                   std::string(std::strerror(errno)) + ").");

  qb::removeStaleTemporaryFolders(folder.fd, templatesFolder, kTemporaryPrefix);
  std::string tmpName;
  Fd tmp{qb::makeLockedTemporaryFolder(folder.fd, kTemporaryPrefix, tmpName)};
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
  const qb::UnzipResult extracted = reader.extractAll(tmp.fd, options, [&progress](double fraction) {
    if (gHook) gHook(TemplateUnpackPoint::dataWritten);
    return !progress || progress(fraction);
  });
  switch (extracted.status) {
    case qb::UnzipResult::Ok:
      break;
    case qb::UnzipResult::Refused:
      return failure("is damaged or unsafe: " + extracted.message + ".");
    case qb::UnzipResult::Cancelled: {
      TemplateUnpackResult cancelled = failure("was not installed: cancelled.");
      cancelled.cancelled = true;
      return cancelled;
    }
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
  std::vector<bool> replaced;  // per installed package: an old one was swapped out for it
  for (const std::string& name : packages) {
    // A package already installed under this name is replaced whole; the old one ends up in
    // the temporary folder and goes with it.
    bool swapped = false;
    bool moved = renameNoReplace(tmp.fd, folder.fd, name);
    if (!moved && errno == EEXIST) moved = swapped = exchange(tmp.fd, folder.fd, name);
    if (!moved) {
      const int err = errno;
      // All or none: what went in already goes back, old packages to their places.
      for (std::size_t i = result.installed.size(); i-- > 0;) {
        const std::string& in = result.installed[i];
        if (replaced[i]) exchange(tmp.fd, folder.fd, in);
        else ::renameat(folder.fd, in.c_str(), tmp.fd, in.c_str());
      }
      ::fsync(folder.fd);
      return failure("could not be installed: \"" + name + "\" cannot be moved into the templates folder (" +
                     std::strerror(err) + ").");
    }
    result.installed.push_back(name);
    replaced.push_back(swapped);
    if (gHook) gHook(TemplateUnpackPoint::packageMovedIn);
  }
  ::fsync(folder.fd);
  result.ok = true;
  return result;
}

}  // namespace

int templateVersionFromCompressedTemplateName(const QString& name) {
  if (name.isEmpty()) return 0;
  const qsizetype extension = name.lastIndexOf(kCompressedExtension, -1, Qt::CaseInsensitive);
  if (extension < kVersionMarker.size()) return 0;
  // The marker ends at or before the extension.
  const qsizetype marker = name.lastIndexOf(kVersionMarker, extension - kVersionMarker.size());
  if (marker < 0 || marker < name.lastIndexOf(QLatin1Char('/'), extension)) return 0;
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
                                              const TemplateUnpackLimits& limits,
                                              const TemplateUnpackProgress& progress) {
  std::string error;
  std::unique_ptr<qb::ZipReader> reader = qb::ZipReader::open(archive, error);
  if (!reader) return failure("cannot be opened: " + error + ".");
  return unpack(*reader, templatesFolder, limits, progress);
}

TemplateUnpackResult unpackCompressedTemplate(std::span<const std::uint8_t> archive,
                                              const fs::path& templatesFolder,
                                              const TemplateUnpackLimits& limits,
                                              const TemplateUnpackProgress& progress) {
  std::string error;
  std::unique_ptr<qb::ZipReader> reader = qb::ZipReader::openBuffer(archive, error);
  if (!reader) return failure("cannot be opened: " + error + ".");
  return unpack(*reader, templatesFolder, limits, progress);
}

void setTemplateUnpackHookForTesting(TemplateUnpackHook hook) { gHook = hook; }

}  // namespace qb::shell
