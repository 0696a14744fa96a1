#pragma once
// The shipped presets merged into the user's preset list ("presets.plist": a property-list
// dictionary from preset name to settings) at every launch.

#include "libs/common/Value.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace qb::shell {

// The user's list with every shipped entry added, a shipped entry replacing a user entry of
// the same name; entries only the user has stay.
Dictionary mergePresets(Dictionary user, const Dictionary& shipped);

struct PresetMergeResult {
  enum Status {
    Merged,             // the merged list was written
    ShippedUnreadable,  // nothing done
    UserUnreadable,     // the user's list exists but is no readable list: left as it is
    WriteFailed,        // the user's list is as it was
  };
  Status status = Merged;
  std::string error;
};

// Reads the shipped list from `shippedPlist` and the user's from `userList` (none when the
// file is missing; its folder is made), and replaces the user's file whole with the merge.
PresetMergeResult mergeShippedPresetList(std::span<const std::uint8_t> shippedPlist,
                                         const std::filesystem::path& userList);

}  // namespace qb::shell
