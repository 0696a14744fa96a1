/*
 * Pairs the transport's menu commands with small functions that work out each item's state from
 * the current page and the loop setting, in one table built on first use and shared by all
 * callers.
 */
#include "app/document/edit/EditRoomPlayerMenuRules.h"

namespace qb::document {

const std::vector<MenuRule>& editRoomPlayerMenuRules()
{
    static const std::vector<MenuRule> table{
        {{"nleSplitClick", "nleAddDissolve", "MoveToNextEditPointButtonHit", "MoveToPreviousEditPointButtonHit"},
         [](const MenuState& s) { return MenuItemState{s.facts().page == Page::EditRoom, {}, {}, {}}; }},
        {{"nleLoopPlayback"},
         [](const MenuState& s) {
             return MenuItemState{s.facts().page == Page::EditRoom, {}, {}, s.facts().loopPlayback};
         }},
    };
    return table;
}

}  // namespace qb::document
