#pragma once
// The user's preset list ("presets.plist": a property-list dictionary from preset name to
// settings) and the one-preset export file (".zvqbsp": the settings as a JSON object with
// "presetName"). Every change reads the whole list, changes one entry and replaces the file
// whole. A list that cannot be read is never written over: a missing one is created, a corrupt
// one is reported.

#include "libs/common/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qb::corrections {

inline constexpr const char* kPresetNameKey = "presetName";

// A preset is a few kilobytes and the list of a user with hundreds of them well under a
// megabyte: larger files are refused before they are parsed (a parsed tree costs tens of times
// its text).
inline constexpr std::uint64_t kMaxPresetFileBytes = std::uint64_t{64} << 10;
inline constexpr std::uint64_t kMaxPresetListBytes = std::uint64_t{4} << 20;

// "64 kB", "4 MB": a limit as the user reads it in a message.
std::string byteLimitText(std::uint64_t bytes);

// What is wrong with a preset's settings for the presetting code; empty when nothing is.
// Group flags are booleans (or numbers), values numbers, "primaries" nine numbers, names text.
std::string presetSettingsProblem(const Dictionary& settings);

class PresetStore {
public:
    explicit PresetStore(std::filesystem::path list) : path_(std::move(list)) {}
    const std::filesystem::path& path() const { return path_; }

    // The whole list. A missing list is created empty (with its folder); a list that is not a
    // property-list dictionary gives nothing and `error`, and is left as it is.
    std::optional<Dictionary> read(std::string& error) const;
    // Stores `settings` under `name`, replacing an entry of that name.
    bool store(const std::string& name, const Dictionary& settings, std::string& error) const;
    // Removes the entry; a list without it is left unwritten.
    bool remove(const std::string& name, std::string& error) const;

    // Writes the preset as pretty-printed JSON with its name under "presetName".
    static bool exportPreset(const std::string& name, const Dictionary& settings,
                             const std::filesystem::path& file, std::string& error);
    // The settings of an export file, "presetName" included; nothing and `error` when the file
    // is not a JSON object, has no name or holds values of the wrong kind.
    static std::optional<Dictionary> importPreset(const std::filesystem::path& file, std::string& error);
    // The same for the file's text; `error` ends a sentence about the file ("is not a preset.").
    static std::optional<Dictionary> parsePreset(std::string_view text, std::string& error);

private:
    bool write(const Dictionary& list, std::string& error) const;

    std::filesystem::path path_;
};

}  // namespace qb::corrections
