/*
 * Pairs command names with tests on the MenuState passed in, so the rules hold no state of their
 * own.
 */
#include "app/document/conversion/ConversionMenuRules.h"

namespace qb::document {

namespace {

// Sets just the first member; the other three stay value-initialized.
MenuItemState enabledWhen(bool on) { return {on, {}, {}, {}}; }

}  // namespace

const std::vector<MenuRule>& conversionMenuRules()
{
    // Built once, on the first call, so the returned reference stays valid until static
    // destruction.
    static const std::vector<MenuRule> table{
        {{"clipInfoClick"}, [](const MenuState& s) { return enabledWhen(s.facts().clipDetailsEnabled); }},
        {{"revealInFinder"}, [](const MenuState& s) { return enabledWhen(s.canReveal()); }},
        {{"stopConversion"}, [](const MenuState& s) { return enabledWhen(s.canStopConversion()); }},
        {{"deleteConversion"}, [](const MenuState& s) { return enabledWhen(s.canDeleteConversion()); }},
        {{"startConversion"}, [](const MenuState& s) { return enabledWhen(s.canStartConversion()); }},
    };
    return table;
}

}  // namespace qb::document
