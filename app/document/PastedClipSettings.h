#pragma once
// The clip settings a clipboard item carries, checked before paste special merges any of them:
// any program may put data under the edit bin's type.

#include "libs/corrections/EyeMetadataSet.h"
#include "libs/common/Value.h"

#include <optional>
#include <string>

namespace qb::document {

// The settings of the item's property list, or nothing (the reason in `error`) unless it is a
// dictionary of the three eyes only, each present one a dictionary of known metadata tags whose
// values are of their tag's kind and within the sizes the codec's metadata stream holds.
std::optional<qb::corrections::EyeMetadataSet> pastedClipSettings(const qb::Data& metadata,
                                                                  std::string* error = nullptr);

}  // namespace qb::document
