/*
 * Gives both view mode actions one shared rule: they are on only while the edited type is not 0.
 */
#include "app/document/edit/MonitorOutputsMenuRules.h"

namespace qb::document {

const std::vector<MenuRule>& monitorOutputsMenuRules()
{
    static const std::vector<MenuRule> table{
        {{"secondViewModeChanged", "mainViewModeChanged"},
         [](const MenuState& s) { return MenuItemState{s.facts().editedType != 0, {}, {}, {}}; }},
    };
    return table;
}

}  // namespace qb::document
