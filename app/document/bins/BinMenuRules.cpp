/*
 * Builds the list that ties row commands, by name, to small functions that turn a MenuState into
 * how the item shows. A function takes its answers from the state it is handed at that moment: its
 * can... tests, the page, and what is selected there. Two helpers cover the common shapes, and
 * play-all-frames fills its own.
 */
#include "app/document/bins/BinMenuRules.h"

namespace qb::document {

namespace {

MenuItemState enabledWhen(bool on) { return {on, {}, {}, {}}; }
// The pairing and split items act on the source bin alone: the edit bin's row menu leaves them out.
MenuItemState sourceBinItem(const MenuState& s, bool on)
{
    return {on, s.facts().page != Page::ImportAndConversion, {}, {}};
}

}  // namespace

const std::vector<MenuRule>& binMenuRules()
{
    // Built on the first call and handed out by reference afterwards; the functions capture
    // nothing, so one table serves whatever state is passed in.
    static const std::vector<MenuRule> table{
        {{"deleteSource"}, [](const MenuState& s) { return enabledWhen(s.canDelete()); }},
        {{"split3DSource"}, [](const MenuState& s) { return sourceBinItem(s, s.canSplit3DSource()); }},
        {{"findSourcePair"}, [](const MenuState& s) { return sourceBinItem(s, s.canFindSourcePair()); }},
        {{"matchStereoPair"}, [](const MenuState& s) { return sourceBinItem(s, s.canMatchStereoPair()); }},
        {{"revealSourceInFinder"},
         [](const MenuState& s) {
             const MenuFacts& f = s.facts();
             return enabledWhen(f.page == Page::ImportAndConversion ? !f.selectedSources.empty()
                                                                 : !f.selectedEditBinTypes.empty());
         }},
        {{"setSlowRate"}, [](const MenuState& s) { return enabledWhen(s.facts().shownJobIsStillSequence); }},
        {{"playAllFrames"},
         [](const MenuState& s) {
             const MenuFacts& f = s.facts();
             const bool importPage = f.page == Page::ImportAndConversion, one = f.selectedSources.size() == 1;
             MenuItemState state{importPage && one, !importPage, {}, {}};
             // Read with exactly one clip selected, so front() has an element; with two selected
             // the item is disabled and carries no mark.
             if (importPage && one) state.checked = f.selectedSources.front().playAllFrames;
             return state;
         }},
    };
    return table;
}

}  // namespace qb::document
