#pragma once
// The codec's preference domain "com.quorbeam.codec": where the override file, the colour
// databases and the looks live. Every call reads the domain again, so a change made by another
// program takes effect at the next call.

#include "platform/PreferenceDomain.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qb {

class CodecPreferences {
public:
    static constexpr std::string_view kDomain = "com.quorbeam.codec";
    static constexpr std::string_view kOverridePathKey = "OverridePath";
    static constexpr std::string_view kLUTsPathKey = "LUTsPath";
    static constexpr std::string_view kCurrentDBPathKey = "CurrentDBPath";
    static constexpr std::string_view kDefaultCurrentDBPath = "db";

    CodecPreferences();

    // Folder of the override file and of "last". When the domain holds no text for it, the
    // default is used and stored in the domain, so that the codec and its peers agree.
    std::filesystem::path overridePath();
    // Root folder of the colour databases and of the look files.
    std::filesystem::path lutsPath() const;
    // Name of the current colour database folder under the root.
    std::string currentDBPath() const;

    static std::filesystem::path defaultOverridePath();  // $XDG_DATA_HOME/Quorbeam
    static std::filesystem::path defaultLUTsPath();      // $XDG_DATA_HOME/Quorbeam/LUTs

    const platform::PreferenceDomain& domain() const { return domain_; }

private:
    std::optional<std::string> text(std::string_view key) const;

    platform::PreferenceDomain domain_;
};

}  // namespace qb
