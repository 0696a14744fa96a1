#pragma once
// What the view mode items show: a view mode applies only to a clip being edited.

#include "app/document/MenuState.h"

#include <vector>

namespace qb::document {

const std::vector<MenuRule>& monitorOutputsMenuRules();

}  // namespace qb::document
