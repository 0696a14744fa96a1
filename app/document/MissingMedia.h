#pragma once
// What a storyboard being read is told about media that have gone since it was saved: the
// answers the user gave earlier in the document's life (a file chosen in place of another, a
// folder where the files of a vanished folder now are), template media by bare name, and the
// font that stands in for a title font the system lacks. No window here.

#include "engine/media/GlobalCallerCallType.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::document {

// A stored media path taken apart. Paths written on another system (a backslash or a drive
// letter) are split at either separator so that no part of them is ever used as a path here.
struct StoredMediaPath {
    std::string folderKey;  // everything before the name, separator included; empty for a bare name
    std::string name;       // the last component, never empty, "." or ".."
    bool bare = false;      // a name alone, as templates store their media
    bool foreign = false;   // written on another system
};
// Nothing for a path that cannot name a file (empty, a NUL, or ending in a separator, "." or "..").
std::optional<StoredMediaPath> parseStoredMediaPath(std::string_view stored);

// Missing full path -> the file chosen instead under another name.
using SwappedFiles = std::map<std::string, std::string>;
// Missing folder (with its separator) -> the local folders, in the order chosen, where files of
// the same names were found.
using MappedDirectories = std::map<std::string, std::vector<std::string>>;

// What the earlier answers say about a missing path, without asking anyone: a swapped file, or
// the first mapped folder that holds a file of that name (`relinked` then: the project changed).
// Only a file the engine can use in the missing one's place counts (`check`, when given): a
// file of the same name in a remembered folder may be another clip altogether.
struct RememberedMedia {
    std::string path;
    bool relinked = false;
};
std::optional<RememberedMedia> rememberedMedia(const StoredMediaPath& missing, const std::string& stored,
                                               const SwappedFiles& swapped, const MappedDirectories& mapped,
                                               const GlobalCallerReplacementCheck& check = {});

// A chosen replacement is of the missing file's type: the same extension, case aside.
bool sameMediaType(const StoredMediaPath& missing, const std::filesystem::path& chosen);

// Why the file chosen for a missing one cannot take its place, in words for the person who chose
// it (completing "… cannot replace …: "); nothing when it can. The file is tested as the engine
// will use it (`check`, when given) after the plain tests: a readable regular file of the same type.
// A movie the engine could use that the project says is another clip's (it starts at another time
// code) is refused too, unless `doubt` is given: then it is no refusal and `doubt` tells why it may
// not be the clip's movie (completing "… is not the movie this clip was made from (…)"), for the
// person to say whether to use it anyway; it is left empty otherwise.
std::optional<std::string> replacementRefusal(const StoredMediaPath& missing, const std::filesystem::path& chosen,
                                              const GlobalCallerReplacementCheck& check, std::string* doubt = nullptr);

// Remembers a choice: under the missing path when the name differs, else its folder for the
// missing file's folder, so that the rest of that folder is found there without asking.
void rememberMediaChoice(const StoredMediaPath& missing, const std::string& stored,
                         const std::filesystem::path& chosen, SwappedFiles& swapped, MappedDirectories& mapped);

// The font a title gets in place of a missing one: the file itself when it is a readable font,
// else an installed font of that PostScript or family name, else the default title font (or
// whatever the system matches to it). `fallback` tells the last case.
struct TitleFont {
    std::string path;
    std::string postScriptName;
    bool fallback = false;
};
inline constexpr const char* kDefaultTitleFont = "arial black";
std::optional<TitleFont> replacementTitleFont(const std::string& fontPath, const std::string& fontName);

}  // namespace qb::document
