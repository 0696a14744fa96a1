/*
 * Turns a font name into a file to open, trying it as a path first and asking fontconfig only when
 * that fails.
 */
#include "platform/fonts/QBMediaPlayerFontFiles.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <mutex>

namespace {

std::string familyFromPath(const std::string& path)
{
    // Both separators count, since the path may come from Windows: "C:\Fonts\Arial.ttf" gives
    // "Arial.ttf", and then "Arial" once the extension is cut.
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

std::string QBMediaPlayerFontFiles::Resolve(const std::string& fontName)
{
    if (fontName.empty()) return {};
    if (access(fontName.c_str(), R_OK) == 0) return fontName;
    const std::string family = familyFromPath(fontName);
    if (family.empty()) return {};

    // fontconfig's default configuration is shared process state; one caller at a time.
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern) return {};
    // FcFontMatch expects both substitutions to be done first: the configured rules, then defaults
    // for what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        // The string belongs to match, so it is copied into file before match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}
