#pragma once
// What the export items show: the movie and the still only when the export page could take
// them; the template export is not shown in the menus.

#include "app/document/MenuState.h"

#include <vector>

namespace qb::document {

const std::vector<MenuRule>& exportMenuRules();

}  // namespace qb::document
