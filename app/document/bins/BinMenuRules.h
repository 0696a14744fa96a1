#pragma once
// What the bins' row commands show: delete, pairing and splitting stereo clips and reveal by the
// selection of the page's bin; the import page's slow rate and play-all-frames by its clip.

#include "app/document/MenuState.h"

#include <vector>

namespace qb::document {

const std::vector<MenuRule>& binMenuRules();

}  // namespace qb::document
