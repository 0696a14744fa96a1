#pragma once
// What the edit template items show: the template browser in the edit room; the template lock
// and the description are not shown in the menus.

#include "app/document/MenuState.h"

#include <vector>

namespace qb::document {

const std::vector<MenuRule>& editTemplatesMenuRules();

}  // namespace qb::document
