#pragma once
// What the transport's items show: edit points, split and loop only in the edit room, loop
// checked while it is on.

#include "app/document/MenuState.h"

#include <vector>

namespace qb::document {

const std::vector<MenuRule>& editRoomPlayerMenuRules();

}  // namespace qb::document
