/*
 * Translates between the codec's override tags, the agent's state numbers and the icon names. One
 * table, indexed by state, serves both reading a state back and choosing its icon. The tags to
 * write for a state come instead from a settings file, which is first located in the data folders
 * and then looked up in two steps, from number to name and from name to tags.
 */
#include "StereoStates.h"

#include "libs/common/FileUtil.h"
#include "libs/common/ValuePlist.h"
#include "platform/Xdg.h"

#include <array>

namespace qb::agent {
namespace {

struct StateRow {
    int mix;  // "CMIX" value; 0: read from "CACT" alone
    const char* icon;
    const char* swappedIcon;
};

// The position in the table is the state number, so the order of rows must not change. Icons may
// repeat, but mix values from state 3 on must differ, as the first match wins.
constexpr std::array<StateRow, kStateCount> kStates = {{
    {0, "2d", "2d"},   {0, "L", "L"},     {0, "R", "R"},     {2, "S", "SS"},    {1, "T", "TS"},
    {3, "F", "FS"},    {16, "A", "AS"},   {18, "AB", "ABS"}, {17, "BW", "BWS"}, {20, "GM", "GMS"},
    {4, "O", "OS"},    {5, "D", "D"},     {6, "DL", "DLS"},  {7, "FV", "FVS"},  {22, "A", "AS"},
    {19, "AB", "ABS"}, {21, "GM", "GMS"},
}};

// A tag's integer value; a value of another type counts as missing.
std::optional<std::int64_t> number(const Dictionary& tags, std::string_view key)
{
    auto it = tags.find(key);
    if (it == tags.end() || !it->second.isNumber()) return std::nullopt;
    return it->second.toInt64();
}

}  // namespace

int stateFromOverride(const Dictionary& tags)
{
    const auto cact = number(tags, "CACT");
    if (!cact) return 0;
    const auto cmix = number(tags, "CMIX");
    // Without CMIX only the single-eye values 1 and 2 are states of their own. With CMIX present,
    // the value of CACT no longer matters.
    if (!cmix) return *cact == 1 || *cact == 2 ? int(*cact) : 0;
    // Starts at 3 because the rows before it have no mix value. A CMIX of 18, for example, matches
    // the eighth row and gives state 7.
    for (int s = 3; s < kStateCount; ++s)
        if (kStates[s].mix == *cmix) return s;
    return 0;
}

std::string iconName(int state, bool swappedEyes)
{
    if (state < 1 || state >= kStateCount) return "2d";
    return swappedEyes ? kStates[state].swappedIcon : kStates[state].icon;
}

std::optional<std::filesystem::path> threeDSettingsPath()
{
    // The user's own data folder comes first, so a settings file there wins over the system-wide
    // ones.
    std::vector<std::filesystem::path> folders{platform::xdgDataHome()};
    for (auto& d : platform::xdgDataDirs()) folders.push_back(d);
    for (const auto& folder : folders) {
        const auto file = folder / "StereoMenuAgent" / "ThreeDSettings.plist";
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

std::optional<Dictionary> tagsForState(const std::filesystem::path& settings, int state)
{
    std::error_code ec;
    const auto bytes = readWholeFile(settings, ec, 1u << 20);
    if (!bytes) return std::nullopt;
    auto plist = valueFromPlist(std::span<const std::uint8_t>(*bytes));
    if (!plist || !plist->isDictionary()) return std::nullopt;
    const Value* translate = plist->find("Translate");
    const Value* name = translate ? translate->find(std::to_string(state)) : nullptr;
    const Value* tags = name && name->isText() ? plist->find(*name->text()) : nullptr;
    if (!tags || !tags->isDictionary()) return Dictionary{};
    return *tags->dictionary();
}

}  // namespace qb::agent
