/*
 * Hands out one table of rules, built on the first call; movie and still each read their own fact,
 * so one can be on while the other is off.
 */
#include "app/document/export/ExportMenuRules.h"

namespace qb::document {

const std::vector<MenuRule>& exportMenuRules()
{
    static const std::vector<MenuRule> table{
        {{"exportTemplate"}, [](const MenuState&) { return MenuItemState{true, true, {}, {}}; }},
        {{"exportMovie"}, [](const MenuState& s) { return MenuItemState{s.facts().okToExportMovie, {}, {}, {}}; }},
        {{"exportStillImage"},
         [](const MenuState& s) { return MenuItemState{s.facts().okToExportStillFrame, {}, {}, {}}; }},
    };
    return table;
}

}  // namespace qb::document
