/*
 * Builds the table once, on the first call, and hands out the same one afterwards; each rule works
 * out its items' state from the MenuState it is given.
 */
#include "app/document/export/EditTemplatesMenuRules.h"

namespace qb::document {

const std::vector<MenuRule>& editTemplatesMenuRules()
{
    static const std::vector<MenuRule> table{
        {{"templateLockSelected", "editTemplateDescription"},
         [](const MenuState&) { return MenuItemState{true, true, {}, {}}; }},
        {{"loadTemplate"},
         [](const MenuState& s) { return MenuItemState{s.facts().page == Page::EditRoom, {}, {}, {}}; }},
    };
    return table;
}

}  // namespace qb::document
