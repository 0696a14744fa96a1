#pragma once
// What the conversion queue's row commands show: each enabled only for a selection of jobs it
// can act on.

#include "app/document/MenuState.h"

#include <vector>

namespace qb::document {

const std::vector<MenuRule>& conversionMenuRules();

}  // namespace qb::document
