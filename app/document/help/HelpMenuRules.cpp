/*
 * Maps each tutorial command to a rule that tests whether the current page differs from the
 * tutorial's own.
 */
#include "app/document/help/HelpMenuRules.h"

namespace qb::document {

const std::vector<MenuRule>& helpMenuRules()
{
    // Built on the first call and then shared, so the returned reference outlives the call.
    static const std::vector<MenuRule> table{
        {{"showImportTutorial"},
         [](const MenuState& s) { return MenuItemState{true, s.facts().page != Page::ImportAndConversion, {}, {}}; }},
        {{"showEditTutorial"},
         [](const MenuState& s) { return MenuItemState{true, s.facts().page != Page::EditRoom, {}, {}}; }},
    };
    return table;
}

}  // namespace qb::document
