#include "CodecPreferences.h"

#include "platform/Xdg.h"

namespace qb {

CodecPreferences::CodecPreferences() : domain_(std::string(kDomain)) {}

std::filesystem::path CodecPreferences::defaultOverridePath() { return platform::xdgDataHome() / "Quorbeam"; }

std::filesystem::path CodecPreferences::defaultLUTsPath() { return defaultOverridePath() / "LUTs"; }

// A value counts only when it is non-empty text: an empty one would name the current folder.
std::optional<std::string> CodecPreferences::text(std::string_view key) const
{
    auto v = domain_.copyValue(key);
    if (!v || !v->isText() || v->text()->empty()) return std::nullopt;
    return *v->text();
}

std::filesystem::path CodecPreferences::overridePath()
{
    if (auto t = text(kOverridePathKey)) return *t;
    const auto folder = defaultOverridePath();
    // Storing the default is a courtesy to the other programs; the folder is right either way.
    std::error_code ec;
    domain_.setValue(kOverridePathKey, Value(folder.string()), ec);
    return folder;
}

std::filesystem::path CodecPreferences::lutsPath() const
{
    if (auto t = text(kLUTsPathKey)) return *t;
    return defaultLUTsPath();
}

std::string CodecPreferences::currentDBPath() const
{
    return text(kCurrentDBPathKey).value_or(std::string(kDefaultCurrentDBPath));
}

}  // namespace qb
