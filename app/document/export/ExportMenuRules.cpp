#include "app/document/export/ExportMenuRules.h"

namespace qb::document {

const std::vector<MenuRule>& exportMenuRules()
{
    static const std::vector<MenuRule> table{
        {{"templateLockSelected", "editTemplateDescription", "exportTemplate"},
         [](const MenuState&) { return MenuItemState{true, true, {}, {}}; }},
        {{"loadTemplate"},
         [](const MenuState& s) { return MenuItemState{s.facts().page == MenuFacts::kEditRoom, {}, {}, {}}; }},
        {{"exportMovie"}, [](const MenuState& s) { return MenuItemState{s.facts().okToExportMovie, {}, {}, {}}; }},
        {{"exportStillImage"},
         [](const MenuState& s) { return MenuItemState{s.facts().okToExportStillFrame, {}, {}, {}}; }},
    };
    return table;
}

}  // namespace qb::document
