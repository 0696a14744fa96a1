/*
 * Builds the edit room's menu rules on the first call and hands out the same table, by reference,
 * on later ones.
 */
#include "app/document/edit/EditRoomMenuRules.h"

namespace qb::document {

const std::vector<MenuRule>& editRoomMenuRules()
{
    static const std::vector<MenuRule> table{
        {{"promptToClearPlaylist"},
         [](const MenuState& s) {
             return MenuItemState{s.facts().hasStoryboard && s.facts().page == Page::EditRoom, {}, {}, {}};
         }},
        {{"resetAll"}, [](const MenuState& s) { return MenuItemState{s.canResetALL(), {}, {}, {}}; }},
    };
    return table;
}

}  // namespace qb::document
