#pragma once
// The project package on disk, apart from the window: the main file's dictionary and the
// document state it holds, the names of the package's entries, the clip sidecars, thumbnails
// as JPEG, and a bounded reader for packages that come from elsewhere.
//
// A package is a folder "Name.zqs" holding the main file "Name.zqs" (JSON) and five folders of
// companion files; an edit template is a folder "Name.zvt" with "Name.zvt", "Name.jpg" and an
// empty "Media" folder. Packages are replaced whole (qb::writePackageAtomically).

#include "libs/corrections/ColorDatabaseRecord.h"
#include "libs/common/Value.h"
#include "libs/runtime/videoFrame.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::document {

namespace entry {
inline constexpr char kImportThumbnails[] = "import_thumbnails";
inline constexpr char kEditThumbnails[] = "edit_thumbnails";
inline constexpr char kConversionThumbnails[] = "conversion_thumbnails";
inline constexpr char kSidecarFiles[] = "sidecar_files";
inline constexpr char kReferenceMovies[] = "reference_movies";
inline constexpr char kTemplateMedia[] = "Media";
inline constexpr char kProjectExtension[] = "zqs";
inline constexpr char kTemplateExtension[] = "zvt";
}  // namespace entry

// The five folders of a project, in the order they are written.
inline constexpr const char* kProjectFolders[] = {entry::kImportThumbnails, entry::kEditThumbnails,
                                                  entry::kConversionThumbnails, entry::kSidecarFiles,
                                                  entry::kReferenceMovies};

// Bounds for what a package may make us read or allocate, each well above what projects of
// real work reach: the main file's parsed tree costs tens of times its text, every bin record
// a table row, every thumbnail its pixels.
// A storyboard clip takes about 13 kB of the pretty-printed main file: this holds edits of
// several thousand clips.
inline constexpr std::size_t kMainFileMaxBytes = std::size_t{64} << 20;
inline constexpr int kMainFileMaxDepth = 256;
inline constexpr std::size_t kMaxBinRecords = 2000;
// Thumbnails are written at an eighth of the frame (at most 1024 pixels wide for 8K) and
// decoded to fit this box, scaled while decoding.
inline constexpr std::uint64_t kThumbnailMaxBytes = std::uint64_t{2} << 20;
inline constexpr std::uint64_t kThumbnailMaxPixels = std::uint64_t{64} << 20;
inline constexpr std::uint32_t kThumbnailMaxSide = 1024;
inline constexpr std::uint64_t kSidecarMaxBytes = std::uint64_t{16} << 20;
// A reference movie is a 'moov' atom of sample tables: a few MB for an hour of video.
inline constexpr std::uint64_t kReferenceMovieMaxBytes = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kReferenceMoviesMaxTotal = std::uint64_t{64} << 20;
// One reference movie for each eye.
inline constexpr std::size_t kMaxReferenceMoviesPerItem = 2;

// "8 MB", "64 kB": a limit as the user reads it in a message.
std::string byteLimitText(std::uint64_t bytes);

// An entry name's base is cut to this many bytes when written, so that name, a suffix and an
// extension stay inside a file name's 255 bytes.
inline constexpr std::size_t kMaxEntryBaseBytes = 200;
// The longest file name Linux file systems hold, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// ---- names

// The last component of a path or a file URL text (percent escapes decoded), without its
// extension.
std::string baseName(std::string_view pathOrUrl);
// The last component of a path or a file URL text (percent escapes decoded).
std::string lastComponent(std::string_view pathOrUrl);
// A base name the package may hold: UTF-8, not empty, no "/" or NUL, not "." or "..", at most
// kMaxFileNameBytes bytes.
bool isEntryBaseName(std::string_view base);
// `name` is a plain base name followed by "." and `extension` (any case), at most
// kMaxFileNameBytes bytes in all.
bool isEntryName(std::string_view name, std::string_view extension);
// The 36-character GUID text: hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-".
bool isGuidText(std::string_view text);

// Names given in one folder of a package being built: the first "base.ext", then "base-2.ext",
// "base-3.ext", … A base that cannot be a name becomes "item"; a long one is cut.
class EntryNamer {
public:
    std::string add(std::string_view base, std::string_view extension);
    bool contains(std::string_view name) const { return used_.count(std::string(name)) > 0; }

private:
    std::set<std::string, std::less<>> used_;
};

// ---- the main file

struct WindowRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

enum class PackageKind { project, editTemplate };

// What the main file holds. Bins hold the items' stored dictionaries in row order.
struct ProjectMainFile {
    Array importBin;
    Array conversionBin;
    Array editBin;
    std::optional<Dictionary> templateDescription;
    std::optional<Array> playlist;
    std::int64_t activePage = 0;
    WindowRect windowRect;
    std::vector<std::int64_t> selectedSourceRows;  // written only, ascending
    std::optional<std::int64_t> selectedEditClip;
    std::optional<std::int64_t> editFrameNumber;  // written only, with selectedEditClip
    std::optional<bool> showTemplateBrowser;
    Dictionary templateReference;  // projects only; written when not empty

    friend bool operator==(const ProjectMainFile&, const ProjectMainFile&) = default;
};

inline constexpr std::int64_t kFileVersion = 1;

// The dictionary written: bins and the template reference only when not empty and only for a
// project; "fileversion" 1 and "platform" 0 always.
Value mainFileValue(ProjectMainFile file, PackageKind kind);
// The pretty-printed JSON, or nothing with `error` set when a value cannot be written as JSON
// (data, dates): the save then fails.
std::optional<std::string> mainFileJson(ProjectMainFile file, PackageKind kind, std::string& error);

// Reads a main file's dictionary. Nothing, with `error` saying why, when it is no dictionary,
// its "fileversion" is not 1, or a key the document uses has the wrong type (bin elements that
// are not dictionaries included): such a file is not ours to open, and opening it as an empty
// project would let a save destroy it.
std::optional<ProjectMainFile> mainFileFromValue(Value value, std::string& error);
// The same from the file's bytes, read leniently (comments, text after the value, invalid
// UTF-8 replaced) and bounded in size and depth.
std::optional<ProjectMainFile> parseMainFile(std::string_view bytes, std::string& error);

// Takes out the bin records that name nothing to rebuild (an import item without a source
// path, a conversion without its source or destination, an edit-bin record with neither its
// stored clip nor a codec clip's GUID) and answers how many went; then, when a bin still holds more than kMaxBinRecords,
// answers nothing with `error` naming the bin and the limit.
std::optional<std::size_t> boundBinRecords(ProjectMainFile& file, std::string& error);

// The names of the reference movies an import record lists, as entry names: distinct, at most
// one per eye. Nothing, with `error` set, when the record lists more.
std::optional<std::vector<std::string>> referenceMovieNames(const Value& record, std::string& error);

// Seconds of a template's storyboard: frames ÷ (scale ÷ rate) in single precision, truncated;
// frames ÷ 30 when the rate is 0 or the frame rate is not positive.
std::uint32_t templateDurationSeconds(std::uint32_t frames, std::uint32_t rate, std::uint32_t scale);
// A template's storyboard size: raised to exactly 1920 x 1080 when either side is smaller.
void templateFrameSize(std::uint32_t& width, std::uint32_t& height);

// ---- thumbnails

// JPEG of 8-bit RGBA rows (`stride` bytes apart); nothing for an empty or malformed image.
std::optional<Data> encodeJpeg(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                               std::size_t stride, int quality = 90);
std::optional<Data> encodeJpeg(const qb::runtime::RgbaImage& image, int quality = 90);
// RGBA of a JPEG, or nothing when it is not one or its header claims more than
// kThumbnailMaxPixels. A picture larger than `maxSide` on a side is scaled down while it is
// decoded (by the decoder's eighths), so that what is allocated stays near the box.
std::optional<qb::runtime::RgbaImage> decodeJpeg(std::span<const std::uint8_t> bytes,
                                                 std::uint32_t maxSide = kThumbnailMaxSide);

// ---- sidecars

// The metadata file a sidecar entry carries (one colour database record). Nothing, with
// `error` set, when the entry holds 60 bytes or less, the record's name is not a clip file
// name, or its length runs past the entry.
std::optional<qb::corrections::ColorDatabaseRecord> readSidecar(std::span<const std::uint8_t> bytes,
                                                                std::string& error);

// Whether a sidecar filed under `guid` may restore `record`: its file must be that clip's own
// ("<GUID>.col?"), never another clip's.
bool sidecarBelongsTo(const qb::corrections::ColorDatabaseRecord& record, std::string_view guid);

enum class SidecarRestore { written, keptNewer, failed };

// Writes the record's file whole into "<lutFolder>/db" (made when missing) and gives it the
// recorded date. A file there that is newer than the record (or whose date cannot be read) is
// replaced only when `askNewer` says yes, as the database import does; without a question it
// is kept. `error` is set on failure.
SidecarRestore restoreSidecar(const qb::corrections::ColorDatabaseRecord& record,
                              const std::filesystem::path& lutFolder,
                              const qb::corrections::OverwriteNewerQuestion& askNewer, std::string& error);

// ---- writing a package

struct PackageStamp;

// A package built in memory and then written whole: the controller adds the companion files
// (each under a unique name in its folder) and fills the main file.
class PackageContents {
public:
    explicit PackageContents(PackageKind kind) : kind_(kind) {}

    PackageKind kind() const { return kind_; }
    ProjectMainFile main;

    // Keeps `bytes` for `folder` ("" for the root) under a unique name made of base and
    // extension; answers the name.
    std::string add(std::string_view folder, std::string_view base, std::string_view extension, Data bytes);
    // Copies the file at `source` into `folder` as `name` when the package is written (movies
    // are too large to be held in memory).
    void addCopy(std::string_view folder, std::string name, std::filesystem::path source);
    // Keeps `bytes` for the root under the package's own base name with `extension`, as the main
    // file is named: the name is the target's, whatever the package was called before (Save As).
    void addNamedAfterPackage(std::string_view extension, Data bytes);

    // Writes the package at `target`, its main file named after the target's base name. A target
    // whose name is too long for its folder's file system (qb::longestPackageName) is refused
    // first, with `error` saying so, for the person to choose another. The main file is
    // made next: when it cannot be written as JSON, nothing is written. `mayReplace` is asked
    // just before the swap (qb::writePackageAtomically). On any failure `target` is as it was.
    // `written`, when given, receives the stamp of the package this write put in place. Consumes
    // the contents: a storyboard's tree is large, and is moved rather than copied into the JSON.
    bool write(const std::filesystem::path& target, std::string& error,
               const std::function<bool(std::string& why)>& mayReplace = {},
               std::optional<PackageStamp>* written = nullptr) &&;

    struct File {
        std::string folder, name;
        Data bytes;
    };
    const std::vector<File>& files() const { return files_; }

private:
    PackageKind kind_;
    std::map<std::string, EntryNamer, std::less<>> namers_;
    std::vector<File> files_;
    struct Copy {
        std::string folder, name;
        std::filesystem::path source;
    };
    std::vector<Copy> copies_;
    std::vector<std::pair<std::string, Data>> namedAfterPackage_;
};

// ---- what a package was on disk

// A package as the disk had it when it was read or written: every save swaps in a new folder,
// and a program that writes the main file in place changes its time, size or bytes (file times
// are coarse and numbers of removed files come back, so the bytes count too). Another
// instance's save since then shows as a stamp that differs. Whatever else is at the path (a
// file, a link) is stamped as itself: `type` tells it from a package folder.
struct PackageStamp {
    std::uint64_t device = 0, folder = 0, mainFile = 0;
    std::int64_t seconds = 0, nanoseconds = 0, size = -1;
    std::size_t bytes = 0;
    std::uint32_t type = 0;  // the file type bits of what is at the path (S_IFDIR for a package)
    bool isFolder() const;
    bool operator==(const PackageStamp&) const = default;
};
// Nothing only when nothing is at `package`. In a package folder the main file the reader takes
// (ProjectPackageReader) is stamped when it has one.
std::optional<PackageStamp> stampOfPackage(const std::filesystem::path& package,
                                           std::string_view extension = entry::kProjectExtension);

// ---- reading a package

// A package folder opened for reading. An interrupted replacement is put back first, and the
// copies that killed saves left beside the package are removed. Entries
// are read only by plain names, only as regular files (no links), each within its bound.
class ProjectPackageReader {
public:
    enum class MainFile { found, missing, empty, unreadable };

    explicit ProjectPackageReader(std::filesystem::path package, std::string_view extension = entry::kProjectExtension);

    MainFile mainFileState() const { return state_; }
    const std::string& mainFileName() const { return mainName_; }
    // The package as it was read (stampOfPackage), from the bytes read.
    const std::optional<PackageStamp>& stamp() const { return stamp_; }
    const Data& mainFileBytes() const { return mainBytes_; }
    // Why the main file could not be read, for the alert.
    const std::string& error() const { return error_; }

    // The entry `name` of `folder` ("" for the root); nothing when the name is not plain, the
    // entry is not a regular file or is larger than `maxBytes`.
    // `tooLarge`, when given, tells a refusal for size from a missing or unreadable entry.
    std::optional<Data> read(std::string_view folder, std::string_view name, std::uint64_t maxBytes,
                             bool* tooLarge = nullptr) const;

private:
    std::filesystem::path package_;
    MainFile state_ = MainFile::missing;
    std::string mainName_;
    Data mainBytes_;
    std::string error_;
    std::optional<PackageStamp> stamp_;
};

// ---- revert

// Revert removes the codec clips' metadata files so that the package's sidecars bring them back.
// They are moved aside instead: a file that no sidecar brought back (a clip loading without its
// file may write a fresh one of defaults), or every file when the read failed, is put back; the
// others' aside copies are removed.
class MetadataFilesAside {
public:
    MetadataFilesAside() = default;
    ~MetadataFilesAside();
    MetadataFilesAside(const MetadataFilesAside&) = delete;
    MetadataFilesAside& operator=(const MetadataFilesAside&) = delete;

    // False when the file exists and could not be moved (it is then left in place).
    bool moveAside(const std::filesystem::path& file);
    // `readSucceeded`: whether the package was read again; `restored`: the files its sidecars wrote.
    void finish(bool readSucceeded, const std::set<std::filesystem::path>& restored = {});

private:
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved_;  // original, aside
};

}  // namespace qb::document
