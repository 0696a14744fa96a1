#pragma once
// What the Help menu's items show by the page: each tutorial only on its own page. The items
// that depend on what is installed are the help menu's own (HelpMenu::validate).

#include "app/document/MenuState.h"

#include <vector>

namespace qb::document {

const std::vector<MenuRule>& helpMenuRules();

}  // namespace qb::document
