#include "app/document/edit/EditRoomPlayerMenuRules.h"

namespace qb::document {

const std::vector<MenuRule>& editRoomPlayerMenuRules()
{
    static const std::vector<MenuRule> table{
        {{"nleSplitClick", "MoveToNextEditPointButtonHit", "MoveToPreviousEditPointButtonHit"},
         [](const MenuState& s) { return MenuItemState{s.facts().page == MenuFacts::kEditRoom, {}, {}, {}}; }},
        {{"nleLoopPlayback"},
         [](const MenuState& s) {
             return MenuItemState{s.facts().page == MenuFacts::kEditRoom, {}, {}, s.facts().loopPlayback};
         }},
    };
    return table;
}

}  // namespace qb::document
