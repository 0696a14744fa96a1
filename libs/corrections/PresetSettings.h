#pragma once
// A preset's settings (group flags and the values of each group, as a clip's preset dictionary
// gives them or an export file holds them) turned into the codec tags it applies.

#include "libs/common/Value.h"

#include <string_view>

namespace qb::corrections {

// Whether a group flag of preset settings is on: true, or a number other than 0.
bool presetFlagOn(const Dictionary& settings, std::string_view flag);

// The tags of every group whose flag is present and true. Values of the wrong kind leave their
// tag out; a missing white-balance component is gain 1.0; the saturation clip point sets the
// highlight point and desaturation as the clip's own setter does; sharpening is read under
// "sharpeness" and, from older presets, "sharpen".
Dictionary presetTags(const Dictionary& settings);

}  // namespace qb::corrections
