#pragma once
// What the sidecar export item shows: it is offered for one selected edit-bin clip, and usable
// when that clip carries corrections.

#include "app/document/MenuState.h"

#include <vector>

namespace qb::document {

const std::vector<MenuRule>& colourDatabasesMenuRules();

}  // namespace qb::document
