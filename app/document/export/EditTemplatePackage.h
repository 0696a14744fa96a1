#pragma once
// The edit template package apart from the window: writing one from a storyboard, and reading
// one that may come from a download (its main file, its Media folder and the media its
// storyboard names).
//
// A template is a folder "Name.zvt" holding the main file "Name.zvt" (JSON: "Playlist",
// "TemplateDescription" and the window-state keys), the thumbnail "Name.jpg" and a "Media"
// folder. The storyboard names its media by bare file name; they are found in Media.

#include "app/document/ZQSProjectPackage.h"
#include "libs/common/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QBObjCMediaPlayerPlayListStoryboard;

namespace qb::document {

// The smallest picture a template is stored at; a smaller storyboard is raised to exactly this.
inline constexpr std::uint32_t kTemplateMinWidth = 1920;
inline constexpr std::uint32_t kTemplateMinHeight = 1080;
inline constexpr std::uint32_t kTemplateAudioRate = 48000;

// What a template is made of besides its storyboard.
struct EditTemplateContents {
    // The description of the information window; saving adds "TemplateDuration".
    Dictionary description;
    // The thumbnail, already JPEG; none writes no picture.
    std::optional<Data> thumbnailJpeg;
    // The window-state keys ("activepage", "windowrect", ...); bins and playlist are ignored.
    ProjectMainFile windowState;
};

// The main file as a template load needs it.
struct EditTemplateMainFile {
    // Absent also when "Playlist" is there but not a list.
    std::optional<Array> playlist;
    std::optional<Dictionary> description;
};

class EditTemplatePackage {
public:
    explicit EditTemplatePackage(std::filesystem::path package);

    const std::filesystem::path& path() const { return package_; }
    // "<package>/<package's own name>": the main file has the package's name.
    std::filesystem::path mainFilePath() const;
    std::filesystem::path mediaFolder() const { return package_ / entry::kTemplateMedia; }

    // The camera movies waiting to be optimised: regular files directly in Media whose
    // extension is "mp4" (lower case), by name. Nothing, with `error` set, when Media cannot be
    // listed (missing, not a folder, unreadable): such a template loads nothing.
    std::optional<std::vector<std::string>> cameraMovies(std::string& error) const;

    // The main file read leniently (comments, text after the value) within the package
    // bounds. Nothing, with `error` set, when it is missing, not a regular file, too large, not
    // JSON or no dictionary.
    std::optional<EditTemplateMainFile> readMainFile(std::string& error) const;
    // The same from the file's bytes.
    static std::optional<EditTemplateMainFile> parseMainFile(std::string_view bytes, std::string& error);

    // The file a bare media name of the storyboard stands for: "<package>/Media/<name>" when
    // that is a regular file. Nothing for a name with a folder in it, ".", "..", an empty name
    // or one with NUL: the storyboard cannot reach outside Media.
    std::optional<std::filesystem::path> mediaFile(std::string_view name) const;

    // Writes the template of `storyboard` at `target`: a template-locked copy at no less than
    // 1920 x 1080, 48000 Hz and pixel aspect 1.0, with the storyboard's rate and scale. The
    // storyboard itself is left as it was. Whole or not at all: on failure `target` is as it
    // was and `error` says why. A null storyboard writes a template without "Playlist".
    static bool write(const std::filesystem::path& target, QBObjCMediaPlayerPlayListStoryboard* storyboard,
                      EditTemplateContents contents, std::string& error);

private:
    std::filesystem::path package_;
};

}  // namespace qb::document
