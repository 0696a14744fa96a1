#pragma once
// A snapshot of a clip's corrections: the main set ("MainEye", which may hold the eyes again
// under "COL1" and "COL2") and the left and right eyes. The unit of undo, of copied clip
// settings, of presets and of the paste filter.

#include "libs/common/Value.h"

#include <optional>

namespace qb::corrections {

struct EyeMetadataSet {
    std::optional<Dictionary> mainEye;
    std::optional<Dictionary> leftEye;
    std::optional<Dictionary> rightEye;

    // {"MainEye": …, "LeftEye": …, "RightEye": …} with the entries that are present.
    Value toValue() const;
    // Entries that are not dictionaries are taken as missing; nothing for a value that is not a
    // dictionary.
    static std::optional<EyeMetadataSet> fromValue(const Value& value);

    friend bool operator==(const EyeMetadataSet&, const EyeMetadataSet&) = default;
};

}  // namespace qb::corrections
