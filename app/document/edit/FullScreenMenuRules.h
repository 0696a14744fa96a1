#pragma once
// What the full-screen items show: the item's title by the mode, and the floating panels' items
// offered only in full screen, each titled by whether its panel shows.

#include "app/document/MenuState.h"

#include <vector>

namespace qb::document {

const std::vector<MenuRule>& fullScreenMenuRules();

}  // namespace qb::document
