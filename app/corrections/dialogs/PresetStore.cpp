/*
 * Reads and changes the preset list on disk, and moves single presets to and from JSON files. A
 * change to the list runs through read(), an edit of the copy in memory, and write(); when read()
 * gives nothing the change stops there, which is what protects a list that could not be read.
 * Import and export do not touch the list, so an imported preset is kept only once the caller
 * stores it. Failures come back as a sentence in `error`, ready to show to the user.
 */
#include "app/corrections/dialogs/PresetStore.h"

#include "libs/common/FileUtil.h"
#include "libs/common/ValueJson.h"
#include "libs/common/ValuePlist.h"

#include <array>
#include <string_view>

namespace fs = std::filesystem;

namespace qb::corrections {

namespace {

// These three tables, with "primaries", are the keys whose kind presetSettingsProblem() checks. A
// key in none of them passes whatever it holds, so a new setting needs an entry here to be checked
// on import.
constexpr std::array kFlags = {"applyCurves",  "apply3DCorrections", "applyWB",    "applyPrimaries",
                               "applyFraming", "applyVignette",      "applyLooks", "applyColorMatrixSel",
                               "swapLR"};
constexpr std::array kNumbers = {"inputCurve", "outputCurve", "vertical",  "horizontal", "skew",      "dzoom",
                                 "keystone",   "depthtilt",   "maskl",     "maskr",      "wbR",       "wbG",
                                 "wbB",        "exposure",    "contrast",  "saturation", "sharpeness", "sharpen",
                                 "satClipPoint", "offsetZ",   "offsetX",   "offsetY",    "offsetR",   "offsetH",
                                 "offsetD",    "offsetDC",    "offsetDW",  "vignetteR",  "vignetteW", "vignetteL",
                                 "lookCRC",    "colorMatrixSel"};
constexpr std::array kTexts = {kPresetNameKey, "LookName"};

std::string quotedKey(std::string_view key) { return "\"" + std::string(key) + "\""; }

// Null when the key is absent. The pointer leads into `d` and is good only while that dictionary
// lives unchanged.
const Value* member(const Dictionary& d, std::string_view key)
{
    const auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// `what` is the rest of the sentence, verb first and with its full stop: "is not a preset."
// becomes: The file "warm.zvqbsp" is not a preset. The folder is left out of the message.
std::string fileError(const fs::path& file, const std::string& what)
{
    return "The file \"" + file.filename().string() + "\" " + what;
}

}  // namespace

// Picks the largest unit that divides the number exactly, so that nothing is rounded: 65536 gives
// "64 kB", 1572864 (one and a half MB) gives "1536 kB", and 1536 gives "1536 bytes".
std::string byteLimitText(std::uint64_t bytes)
{
    if (bytes >= (std::uint64_t{1} << 20) && bytes % (std::uint64_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " kB";
    return std::to_string(bytes) + " bytes";
}

// Absent keys are fine, so an empty dictionary has no problem. The check stops at the first wrong
// value and names its key; flags are looked at first, then numbers, texts and "primaries".
std::string presetSettingsProblem(const Dictionary& settings)
{
    for (const char* key : kFlags)
        if (const Value* v = member(settings, key); v && !v->isBool() && !v->isNumber())
            return quotedKey(key) + " must be true or false.";
    for (const char* key : kNumbers)
        if (const Value* v = member(settings, key); v && !v->isNumber())
            return quotedKey(key) + " must be a number.";
    for (const char* key : kTexts)
        if (const Value* v = member(settings, key); v && !v->isText())
            return quotedKey(key) + " must be text.";
    if (const Value* p = member(settings, "primaries")) {
        const Array* a = p->array();
        bool numbers = a && a->size() == 9;
        // When "primaries" is not an array, `numbers` is already false, and testing it first keeps
        // the loop from reaching through the null `a`. The loop also ends at the first element
        // that is not a number.
        for (std::size_t i = 0; numbers && i < a->size(); ++i) numbers = (*a)[i].isNumber();
        if (!numbers) return "\"primaries\" must hold nine numbers.";
    }
    return {};
}

std::optional<Dictionary> PresetStore::read(std::string& error) const
{
    std::error_code ec;
    // symlink_status() looks at the link itself, so a link whose target is gone counts as present.
    // It then fails in the reading below and is reported, instead of being replaced by a new empty
    // list.
    if (fs::symlink_status(path_, ec).type() == fs::file_type::not_found) {
        fs::create_directories(path_.parent_path(), ec);
        if (ec || !write({}, error)) {
            // A failed write() has put its own message in `error`, and that one is kept; this text
            // covers the folder that could not be made.
            if (error.empty()) error = "The preset list could not be made: " + ec.message() + ".";
            return std::nullopt;
        }
        return Dictionary{};
    }
    // The limit goes to the reader, and a file beyond it comes back as file_too_large, which gets
    // a message of its own because trying again would not help.
    const auto bytes = readWholeFile(path_, ec, kMaxPresetListBytes);
    if (!bytes) {
        error = ec == std::errc::file_too_large
                    ? "The preset list \"" + path_.filename().string() + "\" is larger than " +
                          byteLimitText(kMaxPresetListBytes) +
                          ", more than any list of presets holds; it was left as it is and presets cannot be "
                          "changed until it is removed."
                    : "The preset list could not be read: " + ec.message() + ".";
        return std::nullopt;
    }
    std::string why;
    const auto value = valueFromPlist(std::span<const std::uint8_t>(*bytes), &why);
    if (!value || !value->isDictionary()) {
        error = "The preset list \"" + path_.filename().string() +
                "\" is damaged and was left as it is; presets cannot be changed until it is repaired or removed.";
        return std::nullopt;
    }
    return *value->dictionary();
}

// The whole list is turned into text before the file is touched, so a value that a property list
// cannot hold fails with the old file still in place. The atomic write then swaps in the new file
// as a whole.
bool PresetStore::write(const Dictionary& list, std::string& error) const
{
    std::string why;
    const auto text = valueToPlist(Value(list), PlistFormat::Xml, &why);
    if (!text) {
        error = "The preset list could not be written: " + why;
        return false;
    }
    std::error_code ec;
    if (!writeFileAtomically(path_, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), ec)) {
        error = "The preset list could not be written: " + ec.message() + ".";
        return false;
    }
    return true;
}

// The key alone carries the name in the list; a "presetName" inside `settings` is stored as it
// comes and need not match.
bool PresetStore::store(const std::string& name, const Dictionary& settings, std::string& error) const
{
    auto list = read(error);
    if (!list) return false;
    (*list)[name] = Value(settings);
    return write(*list, error);
}

bool PresetStore::remove(const std::string& name, std::string& error) const
{
    auto list = read(error);
    if (!list) return false;
    // An absent entry counts as removed, so the answer is true. Since read() comes first, removing
    // from a missing list still creates the empty file.
    if (list->erase(name) == 0) return true;
    return write(*list, error);
}

bool PresetStore::exportPreset(const std::string& name, const Dictionary& settings, const fs::path& file,
                               std::string& error)
{
    Dictionary named = settings;
    // Set on the copy, so the name given here wins over an older "presetName" that the settings
    // may carry.
    named[kPresetNameKey] = Value(name);
    std::string why;
    const auto json = valueToJson(Value(std::move(named)), true, &why);
    if (!json) {
        error = "The preset \"" + name + "\" could not be exported: " + why;
        return false;
    }
    std::error_code ec;
    if (!writeFileAtomically(file, std::span(reinterpret_cast<const std::uint8_t*>(json->data()), json->size()), ec)) {
        error = fileError(file, "could not be written: " + ec.message() + ".");
        return false;
    }
    return true;
}

std::optional<Dictionary> PresetStore::importPreset(const fs::path& file, std::string& error)
{
    std::error_code ec;
    const auto bytes = readWholeFile(file, ec, kMaxPresetFileBytes);
    if (!bytes) {
        error = ec == std::errc::file_too_large
                    ? fileError(file, "is larger than " + byteLimitText(kMaxPresetFileBytes) +
                                          ", more than a preset file holds; it is not a preset.")
                    : fileError(file, "could not be read: " + ec.message() + ".");
        return std::nullopt;
    }
    // The text is a view into `bytes`, which must outlive the call; the dictionary that comes back
    // is a copy and does not depend on it.
    auto settings = parsePreset(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
    // parsePreset() leaves only the end of a sentence in `error`, and the file's name is put in
    // front here.
    if (!settings) error = fileError(file, error);
    return settings;
}

// The checks build on each other: the text must be an object before a name can be looked up, and a
// name that is missing, empty or not text is reported as no name before the other kinds are
// checked. For a preset named "Warm" whose "exposure" is the text "1", `error` becomes: is not a
// valid preset: "exposure" must be a number.
std::optional<Dictionary> PresetStore::parsePreset(std::string_view text, std::string& error)
{
    std::string why;
    const auto value = valueFromJson(text, &why);
    if (!value || !value->isDictionary()) {
        error = "is not a preset.";
        return std::nullopt;
    }
    const Value* name = value->find(kPresetNameKey);
    if (!name || !name->isText() || name->text()->empty()) {
        error = "holds no preset name.";
        return std::nullopt;
    }
    if (const std::string problem = presetSettingsProblem(*value->dictionary()); !problem.empty()) {
        error = "is not a valid preset: " + problem;
        return std::nullopt;
    }
    return *value->dictionary();
}

}  // namespace qb::corrections
