#include "app/document/MissingMedia.h"

#include "app/corrections/dialogs/ZVFontUtils.h"
#include "platform/fonts/QBMediaPlayerFontFiles.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace qb::document {

namespace {

bool hasDriveLetter(std::string_view s)
{
    return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A family name as fontconfig compares them: case and blanks aside.
std::string folded(std::string_view name)
{
    std::string out;
    for (unsigned char c : name)
        if (c != ' ') out += char(std::tolower(c));
    return out;
}

bool isRegularFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// fontconfig's default configuration is process state shared with the engine's titles.
std::mutex& fontconfigLock()
{
    static std::mutex lock;
    return lock;
}

using PatternPtr = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

std::optional<ZVFontFace> faceOf(FcPattern* font)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return ZVFontFace{QString::fromUtf8(reinterpret_cast<const char*>(file)), index};
}

// An installed face named exactly so: by PostScript name, else the best face of that family.
// fontconfig always matches something, so the family found is checked against the name.
std::optional<ZVFontFace> installedFace(const std::string& name)
{
    if (name.empty()) return std::nullopt;
    const auto* utf8 = reinterpret_cast<const FcChar8*>(name.c_str());
    std::lock_guard<std::mutex> g(fontconfigLock());
    {
        PatternPtr pattern(FcPatternCreate(), FcPatternDestroy);
        if (!pattern) return std::nullopt;
        FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME, utf8);
        std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
            FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr), FcObjectSetDestroy);
        std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
            FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
        if (fonts && fonts->nfont > 0)
            if (auto face = faceOf(fonts->fonts[0])) return face;
    }
    PatternPtr pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, utf8);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
    if (!match) return std::nullopt;
    const std::string wanted = folded(name);
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (family && folded(reinterpret_cast<const char*>(family)) == wanted) return faceOf(match.get());
    return std::nullopt;
}

std::optional<TitleFont> titleFontOf(const ZVFontFace& face)
{
    const QString name = ZVFontUtils::postScriptName(face);
    if (name.isEmpty()) return std::nullopt;
    return TitleFont{face.path.toStdString(), name.toStdString(), false};
}

}  // namespace

std::optional<StoredMediaPath> parseStoredMediaPath(std::string_view stored)
{
    if (stored.empty() || stored.find('\0') != std::string_view::npos) return std::nullopt;
    StoredMediaPath p;
    p.foreign = stored.find('\\') != std::string_view::npos || hasDriveLetter(stored);
    const std::size_t cut = stored.find_last_of(p.foreign ? "/\\" : "/");
    const std::size_t start = cut == std::string_view::npos ? 0 : cut + 1;
    p.name = std::string(stored.substr(start));
    if (p.name.empty() || p.name == "." || p.name == "..") return std::nullopt;
    // "C:name" names a file of a foreign folder, not a bare name.
    if (p.foreign && cut == std::string_view::npos && hasDriveLetter(stored)) {
        p.name = std::string(stored.substr(2));
        if (p.name.empty() || p.name == "." || p.name == "..") return std::nullopt;
        p.folderKey = std::string(stored.substr(0, 2));
        return p;
    }
    p.folderKey = std::string(stored.substr(0, start));
    p.bare = p.folderKey.empty() && !p.foreign;
    return p;
}

std::optional<RememberedMedia> rememberedMedia(const StoredMediaPath& missing, const std::string& stored,
                                               const SwappedFiles& swapped, const MappedDirectories& mapped,
                                               const GlobalCallerReplacementCheck& check)
{
    const auto usable = [&](const fs::path& file) {
        return isRegularFile(file) && (!check || check(file.string()) == GlobalCallerReplacementFault::None);
    };
    if (auto it = swapped.find(stored); it != swapped.end() && usable(it->second))
        return RememberedMedia{it->second, false};
    if (auto it = mapped.find(missing.folderKey); it != mapped.end())
        for (const std::string& folder : it->second) {
            const fs::path candidate = fs::path(folder) / missing.name;
            if (usable(candidate)) return RememberedMedia{candidate.string(), true};
        }
    return std::nullopt;
}

bool sameMediaType(const StoredMediaPath& missing, const fs::path& chosen)
{
    return lower(fs::path(missing.name).extension().string()) == lower(chosen.extension().string());
}

std::optional<std::string> replacementRefusal(const StoredMediaPath& missing, const fs::path& chosen,
                                              const GlobalCallerReplacementCheck& check, std::string* doubt)
{
    using Fault = GlobalCallerReplacementFault;
    if (doubt) doubt->clear();
    if (!isRegularFile(chosen)) return "it is not a file.";
    if (!sameMediaType(missing, chosen)) return "it is not a file of the same type.";
    if (::access(chosen.c_str(), R_OK) != 0) return "you are not allowed to read it.";
    switch (check ? check(chosen.string()) : Fault::None) {
    case Fault::None:
        return std::nullopt;
    case Fault::OtherTimeCode:
        if (!doubt) return "it is not the movie this clip was made from: it starts at another time code.";
        *doubt = "it starts at another time code";
        return std::nullopt;
    case Fault::NotAMovie:
        return "it cannot be read as a movie: it is cut short, damaged or not a movie at all.";
    case Fault::OtherCodec:
        return "it is not a converted movie. Choose the movie the import page converted, or convert this one first.";
    case Fault::TooShort:
        return "it is shorter than the clip, so it cannot be the same movie.";
    case Fault::MovieForStill:
        return "it is a movie, and the missing clip is a still picture.";
    case Fault::StillForMovie:
        return "it is a still picture, and the missing clip is a movie.";
    case Fault::OtherFrameRate:
        return "its frame rate is not the clip's, so it cannot be the same movie.";
    case Fault::OtherFrameSize:
        return "its picture size is not the clip's, so it cannot be the same movie.";
    }
    return "the studio cannot use it in the clip's place.";
}

void rememberMediaChoice(const StoredMediaPath& missing, const std::string& stored, const fs::path& chosen,
                         SwappedFiles& swapped, MappedDirectories& mapped)
{
    if (chosen.filename().string() != missing.name) {
        swapped[stored] = chosen.string();
        return;
    }
    std::string folder = chosen.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    auto& folders = mapped[missing.folderKey];
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}

std::optional<TitleFont> replacementTitleFont(const std::string& fontPath, const std::string& fontName)
{
    // The engine answers a readable path with itself; anything else it would only guess at.
    if (!fontPath.empty() && QBMediaPlayerFontFiles::Resolve(fontPath) == fontPath)
        if (auto font = titleFontOf({QString::fromStdString(fontPath), 0})) return font;
    if (auto face = installedFace(fontName))
        if (auto font = titleFontOf(*face)) return font;
    std::optional<TitleFont> font;
    if (auto face = installedFace(kDefaultTitleFont)) font = titleFontOf(*face);
    if (!font) {
        const std::string file = QBMediaPlayerFontFiles::Resolve(kDefaultTitleFont);
        if (!file.empty()) font = titleFontOf({QString::fromStdString(file), 0});
    }
    if (font) font->fallback = true;
    return font;
}

}  // namespace qb::document
