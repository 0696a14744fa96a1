#pragma once
// The codec's stereo display states (0 2D, 1 left eye, 2 right eye, 3 to 16 stereo modes): how
// the override's "CACT" and "CMIX" read back as a state, the status icon of each state, and the
// settings file that says which tags each state writes.

#include "libs/common/Value.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qb::agent {

constexpr int kStateCount = 17;

// The state the override's tags stand for; 0 for anything the table does not list.
int stateFromOverride(const Dictionary& tags);
// The name of the state's status icon, with eyes swapped or not.
std::string iconName(int state, bool swappedEyes);

// "ThreeDSettings.plist" in the first of the data folders ($XDG_DATA_HOME, $XDG_DATA_DIRS)
// whose "StereoMenuAgent" folder holds one; nothing when none does.
std::optional<std::filesystem::path> threeDSettingsPath();

// The override tags the settings file gives the state: its "Translate" entry names the state
// ("%d" → name) and the entry of that name holds the tags. Nothing when the file cannot be
// read or is not a dictionary; an empty dictionary when the file names no tags for the state.
std::optional<Dictionary> tagsForState(const std::filesystem::path& settings, int state);

}  // namespace qb::agent
