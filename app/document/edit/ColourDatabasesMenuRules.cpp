/*
 * Keeps the single menu rule that offers exportSidecar while exactly one edit-bin entry is
 * selected, enabled only if that clip has correction state.
 */
#include "app/document/edit/ColourDatabasesMenuRules.h"

namespace qb::document {

const std::vector<MenuRule>& colourDatabasesMenuRules()
{
    static const std::vector<MenuRule> table{
        {{"exportSidecar"},
         [](const MenuState& s) {
             const bool one = s.facts().selectedEditBinTypes.size() == 1;
             return MenuItemState{one && s.facts().selectedEditBinClipState, !one, {}, {}};
         }},
    };
    return table;
}

}  // namespace qb::document
