#pragma once
// What the edit room's editing items show: clearing the storyboard needs one, and the reset of
// all corrections a codec clip being edited.

#include "app/document/MenuState.h"

#include <vector>

namespace qb::document {

const std::vector<MenuRule>& editRoomMenuRules();

}  // namespace qb::document
