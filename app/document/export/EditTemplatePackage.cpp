/*
 * Reads an edit template folder and writes one from a storyboard. Reading looks at the main file
 * and the Media folder without following links, and reports a refusal through an empty optional,
 * with a message where the method takes one. Writing locks a copy of the storyboard, serialises
 * it, gathers the media files that the original plays and hands everything to PackageContents,
 * which does the disk work. The main file, the thumbnail and the media lookup all depend on the
 * naming rules kept here.
 */
#include "app/document/export/EditTemplatePackage.h"

#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "libs/common/FileUtil.h"
#include "libs/common/ValueJson.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace qb::document {

namespace fs = std::filesystem;

// A path ending in a separator has an empty filename(), so the loop steps up to the parent until a
// name is there, stopping at the root.
EditTemplatePackage::EditTemplatePackage(fs::path package) : package_(std::move(package))
{
    // "Name.zvt/" names the same package as "Name.zvt".
    while (package_.has_filename() == false && package_.has_parent_path() && package_ != package_.root_path())
        package_ = package_.parent_path();
}

// The package name is used twice: "/a/Name.zvt" has its main file at "/a/Name.zvt/Name.zvt". This
// is why the constructor strips a trailing separator.
fs::path EditTemplatePackage::mainFilePath() const { return package_ / package_.filename(); }

// An empty list means that Media was read and holds no such movie; an empty optional means that it
// could not be read. Callers tell the two apart.
std::optional<std::vector<std::string>> EditTemplatePackage::cameraMovies(std::string& error) const
{
    std::error_code ec;
    const fs::path media = mediaFolder();
    // A link in place of Media would let a download point the conversion at any folder.
    if (const fs::file_status st = fs::symlink_status(media, ec); !fs::is_directory(st)) {
        // The status is that of the name itself, so a dangling link is reported as a link and not
        // as a missing folder.
        error = fs::is_symlink(st) ? "the template's Media folder is a link, which is not followed"
                : fs::exists(st)   ? "the template's Media is not a folder"
                                   : "the template has no Media folder";
        return std::nullopt;
    }
    std::vector<std::string> movies;
    for (fs::directory_iterator it(media, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        // Kept apart from ec, so that one entry whose status cannot be read is passed over without
        // ending the listing.
        std::error_code statError;
        if (p.extension() == ".mp4" && fs::is_regular_file(fs::symlink_status(p, statError)))
            movies.push_back(p.filename().string());
    }
    // A failed increment ends the loop as well, so a partial list must be told from a full one
    // here.
    if (ec) {
        error = "the template's Media folder cannot be listed: " + ec.message();
        return std::nullopt;
    }
    // Directory order is unspecified; sorting gives the same list on each run.
    std::sort(movies.begin(), movies.end());
    return movies;
}

std::optional<EditTemplateMainFile> EditTemplatePackage::readMainFile(std::string& error) const
{
    const fs::path file = mainFilePath();
    // lstat examines the name and not its target, so a link or a pipe under the main file's name
    // is refused before anything is opened.
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the template has no main file " + file.filename().string();
        return std::nullopt;
    }
    std::error_code ec;
    // The byte limit applies to the read itself, before the parser sees anything, and
    // parseMainFile repeats it for callers that bring their own bytes.
    const auto bytes = readWholeFile(file, ec, kMainFileMaxBytes);
    if (!bytes) {
        error = "the template's main file cannot be read: " + ec.message();
        return std::nullopt;
    }
    return parseMainFile(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
}

std::optional<EditTemplateMainFile> EditTemplatePackage::parseMainFile(std::string_view bytes, std::string& error)
{
    std::string why;
    auto value = valueFromPermissiveJson(bytes, JsonReadLimits{kMainFileMaxBytes, kMainFileMaxDepth}, &why);
    if (!value) {
        error = "the template's main file is not valid JSON (" + why + ")";
        return std::nullopt;
    }
    // The dictionary lives inside the local value, which is dropped on return, so its parts can be
    // moved out and not copied.
    Dictionary* d = value->dictionary();
    if (!d) {
        error = "the template's main file holds no dictionary";
        return std::nullopt;
    }
    EditTemplateMainFile out;
    // An entry of the wrong type is left absent and is no error; the caller decides whether it can
    // go on without it.
    if (auto it = d->find("Playlist"); it != d->end() && it->second.isArray())
        out.playlist = std::move(*it->second.array());
    if (auto it = d->find("TemplateDescription"); it != d->end() && it->second.isDictionary())
        out.description = std::move(*it->second.dictionary());
    return out;
}

std::optional<fs::path> EditTemplatePackage::mediaFile(std::string_view name) const
{
    // The name is checked as text before a path is built: "clip.mov" goes on, while "../clip.mov"
    // is refused for its slash. A NUL would cut the path short at the system call.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const fs::path file = mediaFolder() / fs::path(std::string(name));
    std::error_code ec;
    // The status of the file follows links in the folders above it, so Media itself has to be
    // checked separately for being a real folder.
    if (!fs::is_directory(fs::symlink_status(mediaFolder(), ec))) return std::nullopt;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
    return file;
}

namespace {

// The files the storyboard's clips and sounds play, by the bare name the template stores them
// under. A template made without them would load with its cuts gone.
bool storyboardMedia(QBObjCMediaPlayerPlayListStoryboard* storyboard, std::map<std::string, fs::path>& media,
                     std::string& error)
{
    // Names are gathered first and checked afterwards, so visual and audible tracks go through the
    // same tests.
    std::vector<std::string> files;
    unsigned highest = 0, count = 0;
    // Only videos and sounds of files have a name; every other kind answers an empty one.
    const auto collect = [&](unsigned track, unsigned entries, auto fileName) {
        for (unsigned i = 0; i < entries; ++i)
            if (std::string name; (storyboard->*fileName)(track, i, &name) == 0 && !name.empty())
                files.push_back(name);
    };
    // The loop runs to the highest index and not to the count, as indices may have gaps: tracks 0
    // and 3 give a count of 2 but need t from 0 to 3. A track whose entry number cannot be had is
    // skipped, and a count of 0 leaves the highest index unused.
    if (storyboard->getNumVisualTracks(&count) == 0 && count && storyboard->getHighestVisualTrackIndex(&highest) == 0)
        for (unsigned t = 0; t <= highest; ++t)
            if (unsigned n = 0; storyboard->getPlayListTrackVisualNumEntries(t, &n) == 0)
                collect(t, n, &QBObjCMediaPlayerPlayList::getPlayListEntryVisualFileName);
    if (storyboard->getNumAudibleTracks(&count) == 0 && count && storyboard->getHighestAudibleTrackIndex(&highest) == 0)
        for (unsigned t = 0; t <= highest; ++t)
            if (unsigned n = 0; storyboard->getPlayListTrackAudibleNumEntries(t, &n) == 0)
                collect(t, n, &QBObjCMediaPlayerPlayList::getPlayListEntryAudibleFileName);
    for (const std::string& file : files) {
        const fs::path path(file);
        const std::string name = path.filename().string();
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            error = "The file " + file + " of the storyboard is missing; the template needs it.";
            return false;
        }
        // The first path keeps the name. A file used by several clips is found again and passes as
        // equivalent, but "/a/x.mov" and "/b/x.mov" are refused when they are different files,
        // since Media could hold just one of them.
        const auto [at, added] = media.emplace(name, path);
        if (!added && !fs::equivalent(at->second, path, ec)) {
            error = "Two files of the storyboard are named " + name + "; a template holds one file of each name.";
            return false;
        }
    }
    return true;
}

}  // namespace

bool EditTemplatePackage::write(const fs::path& target, QBObjCMediaPlayerPlayListStoryboard* storyboard,
                                EditTemplateContents contents, std::string& error)
{
    PackageContents package(PackageKind::editTemplate);
    ProjectMainFile& main = package.main;
    // The window state is taken over whole, and then whatever belongs to a project's content is
    // emptied, so bins or a playlist left in it do not reach the template.
    main = std::move(contents.windowState);
    main.importBin.clear();
    main.conversionBin.clear();
    main.editBin.clear();
    main.templateReference.clear();
    main.playlist.reset();

    std::uint32_t frames = 0, rate = 0, scale = 0;
    if (storyboard) {
        storyboard->getTotalNumPlayableFrames(&frames);
        storyboard->getPlayRateAndPlayScale(&rate, &scale);
    }
    // Set after the caller's description has arrived, so an older duration in it is overwritten;
    // without a storyboard it is 0.
    contents.description["TemplateDuration"] = std::uint64_t(storyboard ? templateDurationSeconds(frames, rate, scale) : 0);
    main.templateDescription = std::move(contents.description);

    if (storyboard) {
        // The size is settled before the copy is made, because the copy is created at its final
        // width and height.
        unsigned width = 0, height = 0;
        storyboard->getFrameWidthAndHeight(&width, &height);
        templateFrameSize(width, height);
        // Locking the copy may reach entries it shares with the storyboard: the storyboard gets
        // its own state back.
        const bool wasLocked = storyboard->isTemplateLocked();
        // Declared outside the block so that the serialised form outlives the copy, which is
        // destroyed at the end of the if.
        std::unique_ptr<QBObjCMediaPlayerSerializationObject> serialized;
        if (auto copy = QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(storyboard, width, height, rate,
                                                                                  scale, kTemplateAudioRate, 1.0)) {
            copy->set_templateLockState(1);
            serialized = copy->serializeAsTemplate();
        }
        // Runs before the failure check below, so the storyboard's lock is put back whether or not
        // the copy could be stored.
        storyboard->set_templateLockState(wasLocked ? 1 : 0);
        auto array = serialized ? serialized->array() : std::nullopt;
        if (!array) {
            error = "The storyboard cannot be stored.";
            return false;
        }
        main.playlist = std::move(*array);
        std::map<std::string, fs::path> media;
        // The media come from the original storyboard. A missing file or a name clash returns
        // here, before anything is written to the target.
        if (!storyboardMedia(storyboard, media, error)) return false;
        for (auto& [name, source] : media) package.addCopy(entry::kTemplateMedia, name, source);
    }
    // The picture goes to the top of the package, named after the target and not after the
    // description.
    if (contents.thumbnailJpeg)
        package.add("", baseName(target.string()), "jpg", std::move(*contents.thumbnailJpeg));
    return std::move(package).write(target, error);
}

}  // namespace qb::document
