/*
 * Unpacks a zip archive into a folder in three passes over its entries. The first reads the
 * directory alone and turns down bad names, links, encrypted data, clashing names and sizes over
 * the limits. The second makes the folders and writes each file under a temporary name, and the
 * third renames the files to their final names. The work inside the destination goes through open
 * folder descriptors, not full paths. Until the renames begin, an error or a cancel runs one
 * clean-up step that removes the temporaries and the folders made by this call.
 */
#include "libs/common/Unzip.h"

#include "libs/common/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <set>

namespace qb {
namespace {

// Six random letters or digits follow, as in ".qbunzip-k3x9qa".
constexpr std::string_view kTemporaryPrefix = ".qbunzip-";

// Owns one file descriptor and closes it on destruction; -1 means none. Moving leaves the source
// at -1, so a descriptor is closed once.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  // The swap hands the old descriptor to the source, whose destructor closes it.
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A sum past 64 bits stays at UINT64_MAX, so a huge total cannot wrap to a small one and slip
// under a limit.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Folds A to Z only; other bytes, those of UTF-8 sequences included, stay as they are.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Keeps empty parts: "a//b" gives "a", "" and "b". isSafeArchiveName relies on this to turn down
// doubled slashes.
std::vector<std::string> splitComponents(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The test is <= so that a name ending in "/" still yields its last, empty part: for "a/" the
  // second round starts at 2, the size.
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? name.size() : slash;
    parts.emplace_back(name.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

struct Entry {
  zip_uint64_t index = 0;
  std::string name;                     // without a trailing "/" for folders
  std::vector<std::string> components;  // of the name
  bool folder = false;
  std::uint64_t size = 0;
};

UnzipResult refused(std::string message) {
  UnzipResult r;
  r.status = UnzipResult::Refused;
  r.message = std::move(message);
  return r;
}

// Appends the system's text for `error` to the message. Callers save errno first when clean-up
// runs in between, since its system calls may change it.
UnzipResult failed(int error, std::string message) {
  UnzipResult r;
  r.status = UnzipResult::Failed;
  r.ec = std::error_code(error, std::generic_category());
  r.message = std::move(message) + ": " + r.ec.message();
  return r;
}

}  // namespace

bool isSafeArchiveName(std::string_view name, bool plainNamesOnly) {
  if (name.empty() || name.front() == '/') return false;
  // One trailing slash is taken off as the folder mark. "a//" still leaves "a/", whose last part
  // is empty, so it is refused.
  if (name.back() == '/') {
    if (plainNamesOnly) return false;
    name.remove_suffix(1);
    if (name.empty()) return false;
  }
  // The bytes are read as unsigned; as signed chars, those of 0x80 and up would be negative and
  // count as control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '\\') return false;
  if (plainNamesOnly && name.find('/') != std::string_view::npos) return false;
  for (const std::string& part : splitComponents(name))
    if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
  return true;
}

struct ZipReader::Impl {
  zip_t* archive = nullptr;
  ~Impl() {
    // Discarding closes the archive without writing anything back, and closes the descriptor or
    // source it took over.
    if (archive) zip_discard(archive);
  }
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
ZipReader::~ZipReader() = default;

// libzip's code for a directory it cannot use, said as the reason a user can act on.
static std::string unusableArchiveReason(int code) {
  switch (code) {
    case ZIP_ER_NOENT:
      // Said of a file we opened ourselves: an entry's size or offset is the 4 GB marker with
      // no 64-bit field behind it.
      return "an entry's header claims a size or position of 4 GB or more that the archive does "
             "not hold";
    case ZIP_ER_INCONS:
      return "its entry headers disagree with its directory (sizes, positions or names)";
    case ZIP_ER_NOZIP:
      return "it holds no zip directory";
    default: {
      zip_error_t e;
      zip_error_init_with_code(&e, code);
      // Copied into a string before zip_error_fini, which frees the text held by the error.
      std::string text = zip_error_strerror(&e);
      zip_error_fini(&e);
      return text;
    }
  }
}

std::unique_ptr<ZipReader> ZipReader::open(const std::filesystem::path& archive,
                                           std::string& error) {
  // The one open of outside files: a FIFO or a device would block or never end.
  std::error_code ec;
  const int fd = openRegularFile(archive, ec);
  if (fd < 0) {
    error = ec == make_error_code(FileError::notRegular)
                ? archive.string() + " is not a regular file"
                : "cannot open " + archive.string() + ": " + ec.message();
    return nullptr;
  }
  int zerr = 0;
  // ZIP_CHECKCONS makes libzip compare the entry headers with the directory and fail on a
  // mismatch, which is where ZIP_ER_INCONS comes from.
  zip_t* z = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
  if (!z) {
    ::close(fd);  // zip_fdopen keeps the descriptor only when it succeeds
    error = archive.string() + " is not a zip archive: " + unusableArchiveReason(zerr);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->archive = z;
  return std::unique_ptr<ZipReader>(new ZipReader(std::move(impl)));
}

std::unique_ptr<ZipReader> ZipReader::openBuffer(std::span<const std::uint8_t> bytes,
                                                 std::string& error) {
  zip_error_t e;
  zip_error_init(&e);
  // The 0 tells libzip not to free the bytes. It reads them in place, without a copy.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &e);
  if (!src) {
    error = zip_error_strerror(&e);
    zip_error_fini(&e);
    return nullptr;
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &e);
  if (!z) {
    // A source passes to the archive only when the open succeeds; after a failure it is still ours
    // to free.
    zip_source_free(src);
    error = "not a zip archive: " + unusableArchiveReason(zip_error_code_zip(&e));
    zip_error_fini(&e);
    return nullptr;
  }
  zip_error_fini(&e);
  auto impl = std::make_unique<Impl>();
  impl->archive = z;
  return std::unique_ptr<ZipReader>(new ZipReader(std::move(impl)));
}

std::uint64_t ZipReader::entryCount() const {
  const zip_int64_t n = zip_get_num_entries(impl_->archive, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::uint64_t ZipReader::totalUncompressedSize() const {
  std::uint64_t total = 0;
  const std::uint64_t n = entryCount();
  for (std::uint64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // Entries that cannot be read or declare no size add nothing here, whereas extractAll refuses
    // them.
    if (zip_stat_index(impl_->archive, i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
      total = saturatingAdd(total, st.size);
  }
  return total;
}

UnzipResult ZipReader::extractAll(const std::filesystem::path& folder,
                                  const UnzipOptions& options, const Progress& progress) {
  // O_NOFOLLOW also refuses a destination that is itself a link. The descriptor stays open until
  // the extraction below has returned.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return failed(errno, "cannot open " + folder.string());
  return extractAll(dir.fd, options, progress);
}

UnzipResult ZipReader::extractAll(int folderFd, const UnzipOptions& options,
                                  const Progress& progress) {
  zip_t* z = impl_->archive;
  const std::uint64_t count = entryCount();
  if (count > options.maxEntries)
    return refused("the archive holds too many entries (" + std::to_string(count) + ")");

  // Everything is checked before the first byte is written.
  std::vector<Entry> entries;
  std::set<std::string> fileNames, folderNames;  // case-folded: cards are FAT
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // Without a name or a size the checks below have nothing to work on, so such an entry refuses
    // the whole archive.
    if (zip_stat_index(z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE))
      return refused("entry " + std::to_string(i) + " cannot be read");
    const std::string name = st.name;
    if (!isSafeArchiveName(name, options.plainNamesOnly))
      return refused("the entry name \"" + name + "\" is not allowed");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return refused("the entry \"" + name + "\" is encrypted");
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      // Unix archivers keep the file mode in the upper 16 bits. 0xA1FF0000 gives 0xA1FF, octal
      // 120777, whose type is a symbolic link. A type of 0 means none was recorded and is
      // accepted.
      const mode_t mode = static_cast<mode_t>(attributes >> 16);
      const mode_t type = mode & S_IFMT;
      if (type != 0 && type != S_IFREG && type != S_IFDIR)
        return refused("the entry \"" + name + "\" is a link or a special file");
    }
    Entry e;
    e.index = i;
    e.folder = name.back() == '/';
    e.name = e.folder ? name.substr(0, name.size() - 1) : name;
    e.components = splitComponents(e.name);
    e.size = st.size;
    if (e.folder && e.size != 0) return refused("the folder entry \"" + name + "\" has data");
    if (e.size > options.maxEntrySize)
      return refused("the entry \"" + name + "\" is too large");
    // Added up entry by entry, so the loop ends at the first entry that takes the total over the
    // limit.
    total = saturatingAdd(total, e.size);
    if (total > options.maxTotalSize) return refused("the archive unpacks too large");

    const std::string key = lowerAscii(e.name);
    // A folder may be listed more than once, or listed after files inside it; a file name may
    // occur once only. The key is folded, so "Readme" and "README" clash.
    if (e.folder) {
      if (fileNames.count(key)) return refused("the name \"" + e.name + "\" occurs twice");
      folderNames.insert(key);
    } else {
      if (fileNames.count(key) || folderNames.count(key))
        return refused("the name \"" + e.name + "\" occurs twice");
      fileNames.insert(key);
    }
    // The folders an entry lies in must not be files of the archive.
    std::string prefix;
    // For "A/B/c.txt" this records "a" and "a/b", so folders without an entry of their own are
    // known too.
    for (std::size_t c = 0; c + 1 < e.components.size(); ++c) {
      prefix += (c ? "/" : "") + lowerAscii(e.components[c]);
      folderNames.insert(prefix);
    }
    entries.push_back(std::move(e));
  }
  // Done after the loop because order does not matter: a file "a" may come before the entry "a/b"
  // that makes "a" a folder.
  for (const std::string& f : folderNames)
    if (fileNames.count(f)) return refused("the name \"" + f + "\" is both file and folder");

  if (options.checkFreeSpace) {
    struct statvfs vfs;
    // When the file system gives no figures the check is skipped, and a full disk then shows up as
    // a write error. Files to be replaced are not counted as room, since they stay until the
    // renames.
    if (::fstatvfs(folderFd, &vfs) == 0) {
      const std::uint64_t room = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
      if (total > room) return failed(ENOSPC, "the destination has too little room");
    }
  }

  // Folders are opened one component at a time, never through a link.
  std::map<std::string, Fd> folders;
  // The descriptors in these two lists are borrowed from `folders` or are folderFd itself, so they
  // stay valid while that map lives.
  std::vector<std::pair<int, std::string>> createdFolders;  // parent fd, name: to undo
  std::vector<std::pair<int, std::string>> temporaries;     // folder fd, temporary name
  std::vector<std::string> finalNames;

  // Files go first and folders last, newest first, because AT_REMOVEDIR removes only empty
  // folders: "a/b" has to go before "a".
  auto cleanUp = [&] {
    for (const auto& [fd, name] : temporaries) ::unlinkat(fd, name.c_str(), 0);
    for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it)
      ::unlinkat(it->first, it->second.c_str(), AT_REMOVEDIR);
  };

  // Opens the first `depth` components below folderFd, making those that are absent, and puts the
  // descriptor of the last in `out`. Depth 0 gives folderFd. Opened folders are kept under keys
  // such as "a" and "a/b", so later entries reuse them.
  auto folderFor = [&](const std::vector<std::string>& components, std::size_t depth,
                       int& out) -> UnzipResult {
    int parent = folderFd;
    std::string key;
    for (std::size_t c = 0; c < depth; ++c) {
      key += (c ? "/" : "") + components[c];
      if (auto it = folders.find(key); it != folders.end()) {
        parent = it->second.fd;
        continue;
      }
      const char* part = components[c].c_str();
      // Only folders made here are noted for the undo; one that was there before gives EEXIST and
      // is left alone by cleanUp.
      if (::mkdirat(parent, part, 0755) == 0)
        createdFolders.emplace_back(parent, components[c]);
      else if (errno != EEXIST)
        return failed(errno, "cannot create the folder " + key);
      Fd fd(::openat(parent, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (fd.fd < 0) {
        // A link or a plain file in the folder's place ends up here; which of the two codes comes
        // back depends on the system.
        if (errno == ELOOP || errno == ENOTDIR)
          return refused("\"" + key + "\" in the destination is not a folder");
        return failed(errno, "cannot open the folder " + key);
      }
      parent = fd.fd;
      // The map takes over the descriptor; `parent` keeps its number for the next component.
      folders.emplace(key, std::move(fd));
    }
    out = parent;
    return {};
  };

  // The names need only be unlikely to collide. O_EXCL below is what guarantees that an existing
  // file is not opened.
  std::mt19937_64 random{std::random_device{}()};
  std::vector<char> buffer(1 << 16);
  std::uint64_t done = 0;
  for (const Entry& e : entries) {
    int parent = -1;
    // A folder entry opens all its components, a file all but the last: "a/b/c.txt" has three, so
    // its depth is 2.
    const std::size_t depth = e.folder ? e.components.size() : e.components.size() - 1;
    if (auto r = folderFor(e.components, depth, parent); !r) {
      cleanUp();
      return r;
    }
    if (e.folder) continue;

    std::string temporary;
    Fd out;
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
      char letters[7];
      for (int k = 0; k < 6; ++k) letters[k] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
      letters[6] = 0;
      temporary = std::string(kTemporaryPrefix) + letters;
      out = Fd(::openat(parent, temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
      // Only a name already taken is worth another try; any other error would come back each time.
      if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) {
      // Saved before cleanUp, whose unlinkat calls can overwrite errno.
      const int err = errno;
      cleanUp();
      return failed(err, "cannot create a file for " + e.name);
    }
    // Noted as soon as the file exists, so that every error from here on removes it.
    temporaries.emplace_back(parent, temporary);

    zip_file_t* in = zip_fopen_index(z, e.index, 0);
    if (!in) {
      cleanUp();
      return refused("the entry \"" + e.name + "\" cannot be read: " + zip_strerror(z));
    }
    std::uint64_t got = 0;
    UnzipResult error;
    for (;;) {
      const zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
      if (n < 0) {
        error = refused("the entry \"" + e.name + "\" is damaged: " +
                        zip_error_strerror(zip_file_get_error(in)));
        break;
      }
      if (n == 0) break;
      got += static_cast<std::uint64_t>(n);
      // Tested before the write, so no more than the declared size reaches the disk. The size
      // limits and the room check rest on that figure.
      if (got > e.size) {
        error = refused("the entry \"" + e.name + "\" is larger than the archive says");
        break;
      }
      std::error_code ec;
      if (!writeAll(out.fd, {reinterpret_cast<const std::uint8_t*>(buffer.data()),
                             static_cast<std::size_t>(n)}, ec)) {
        error = failed(ec.value(), "cannot write " + e.name);
        break;
      }
      done += static_cast<std::uint64_t>(n);
      // A share of all bytes, not of the current entry: 50 written of 200 gives 0.25.
      if (progress && !progress(total ? static_cast<double>(done) / static_cast<double>(total)
                                      : 1.0)) {
        error.status = UnzipResult::Cancelled;
        error.message = "cancelled";
        break;
      }
    }
    zip_fclose(in);
    if (error.status == UnzipResult::Ok && got != e.size)
      error = refused("the entry \"" + e.name + "\" is shorter than the archive says");
    // The contents are synced before the rename, so that a final name does not come to stand for
    // data not yet on disk.
    if (error.status == UnzipResult::Ok && ::fsync(out.fd) != 0)
      error = failed(errno, "cannot write " + e.name);
    if (error.status != UnzipResult::Ok) {
      cleanUp();
      return error;
    }
    // Grows in step with `temporaries`, one item per file, so one index serves both lists below.
    finalNames.push_back(e.components.back());
  }

  // All whole and synced: now the final names.
  UnzipResult result;
  std::size_t fileIndex = 0;
  for (const Entry& e : entries) {
    if (e.folder) continue;
    const auto& [fd, temporary] = temporaries[fileIndex];
    // Both names are in the same folder, so the rename replaces an existing file in one step.
    if (::renameat(fd, temporary.c_str(), fd, finalNames[fileIndex].c_str()) != 0) {
      const int err = errno;
      // Files already renamed leave the list. If the third of five fails, fileIndex is 2 and
      // cleanUp removes the last three temporaries.
      temporaries.erase(temporaries.begin(), temporaries.begin() + fileIndex);
      createdFolders.clear();  // earlier files now live in them
      cleanUp();
      UnzipResult r = failed(err, "cannot put " + e.name + " in place");
      // Tells the caller which files were already in place when the rename failed.
      r.written = std::move(result.written);
      return r;
    }
    result.written.push_back(e.name);
    ++fileIndex;
  }
  ::fsync(folderFd);
  // A rename changes the folder, not the file, so the folders are synced as well.
  for (auto& [key, fd] : folders) ::fsync(fd.fd);
  // The answer is ignored: with the files in place there is nothing left to cancel.
  if (progress) progress(1.0);
  return result;
}

}  // namespace qb
