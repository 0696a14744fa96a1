/*
 * Finds what a menu item shows by looking the command's name up in a list of rule tables and
 * running the matching rule on a snapshot of the document. The tables for document and import
 * commands are built here, and the others come from the parts that own those commands. Rules read
 * the raw facts or ask the predicates below, which combine page, monitor and selection. Nothing
 * here changes the facts, so the questions can be asked in any order, but a change in the document
 * shows only in a MenuState built from new facts.
 */
#include "app/document/MenuState.h"

#include "app/document/BinTableModel.h"
#include "app/document/bins/BinMenuRules.h"
#include "app/document/conversion/ConversionMenuRules.h"
#include "app/document/edit/ColourDatabasesMenuRules.h"
#include "app/document/edit/EditRoomMenuRules.h"
#include "app/document/edit/EditRoomPlayerMenuRules.h"
#include "app/document/edit/FullScreenMenuRules.h"
#include "app/document/edit/MonitorOutputsMenuRules.h"
#include "app/document/export/EditTemplatesMenuRules.h"
#include "app/document/export/ExportMenuRules.h"
#include "app/document/help/HelpMenuRules.h"
#include "app/import/ZQSConvertItem.h"

#include <algorithm>
#include <functional>

namespace qb::document {

namespace {

using qb::jobstatus::kConverted;
using qb::jobstatus::kConverting;
using qb::jobstatus::kWaiting;

MenuItemState enabledWhen(bool on) { return {on, {}, {}, {}}; }
// Unlike enabledWhen, this always gives hidden a value, so passing false shows an item again that
// an earlier state hid.
MenuItemState hiddenItem(bool hidden, bool on) { return {on, hidden, {}, {}}; }
std::string stepTitle(const char* command, bool can, const std::string& step)
{
    // "&Undo" with the step "Split" gives "&Undo Split". With no step to take or no name for it,
    // the bare command is returned rather than nothing, which clears an earlier step's name from
    // the item.
    return can && !step.empty() ? std::string(command) + " " + step : std::string(command);
}

// Each part of the window's table of the commands it owns: one row per group of commands that
// share a rule.

const std::vector<MenuRule>& documentRules()
{
    // Built on the first call and kept. The lambdas can capture nothing because decide is a plain
    // function pointer, and actions holds string views, so the names must outlive the table, as
    // literals do.
    static const std::vector<MenuRule> table{
        {{"copy"}, [](const MenuState& s) { return enabledWhen(s.facts().page == Page::EditRoom); }},
        {{"revertDocumentToSaved"}, [](const MenuState& s) { return enabledWhen(s.facts().namedFile); }},
        {{"delete"}, [](const MenuState& s) { return enabledWhen(s.canDelete()); }},
        {{"cut"}, [](const MenuState& s) { return enabledWhen(s.storyboardDeletable()); }},
        {{"paste"},
         [](const MenuState& s) {
             // The page is tested here for the sake of storyboardFocused, which carries no page of
             // its own; the other two alternatives already require the edit room.
             return enabledWhen(s.facts().page == Page::EditRoom && s.facts().clipboardHasItems &&
                                (s.anyVideoQBHDItemsSelectedInSourceBin() || s.inEditRoomStoryboardArea() ||
                                 s.facts().storyboardFocused));
         }},
        {{"pasteSpecial"}, [](const MenuState&) { return hiddenItem(true, false); }},
        // Named by the step, as desktop editors name them: what the key would take back is
        // seen before it is pressed, whichever page is shown.
        {{"undo"},
         [](const MenuState& s) {
             return MenuItemState{s.facts().canUndo, {}, stepTitle("&Undo", s.facts().canUndo, s.facts().undoName), {}};
         }},
        {{"redo"},
         [](const MenuState& s) {
             return MenuItemState{s.facts().canRedo, {}, stepTitle("&Redo", s.facts().canRedo, s.facts().redoName), {}};
         }},
    };
    return table;
}

const std::vector<MenuRule>& importRules()
{
    static const std::vector<MenuRule> table{
        {{"manualImport"}, [](const MenuState& s) { return enabledWhen(s.facts().page == Page::ImportAndConversion); }},
    };
    return table;
}

}  // namespace

// Unlisted commands are always enabled.
MenuItemState MenuState::validate(std::string_view action) const
{
    // The first table that lists the command decides, so a second entry for the same name further
    // on would never be reached.
    for (const std::vector<MenuRule>* table :
         {&documentRules(), &importRules(), &conversionMenuRules(), &binMenuRules(), &editRoomMenuRules(),
          &editRoomPlayerMenuRules(), &fullScreenMenuRules(), &monitorOutputsMenuRules(), &colourDatabasesMenuRules(),
          &exportMenuRules(), &editTemplatesMenuRules(), &helpMenuRules()})
        for (const MenuRule& rule : *table)
            if (std::find(rule.actions.begin(), rule.actions.end(), action) != rule.actions.end())
                return rule.decide(*this);
    // The default state is enabled with the other members empty, so a name misspelt in a table
    // leaves its item enabled and otherwise untouched.
    return {};
}

bool MenuState::canDelete() const
{
    // Selected sources and edit-bin entries count only on their own page, while selected jobs
    // count on every page and in any status.
    return (!f_.selectedSources.empty() && f_.page == Page::ImportAndConversion) || !f_.selectedJobStatuses.empty() ||
           (!f_.selectedEditBinTypes.empty() && f_.page == Page::EditRoom) || storyboardDeletable();
}

bool MenuState::storyboardDeletable() const
{
    return f_.page == Page::EditRoom && f_.storyboardFocused && f_.storyboardSelection;
}

bool MenuState::canReveal() const
{
    return std::any_of(f_.selectedJobStatuses.begin(), f_.selectedJobStatuses.end(),
                       [](int s) { return s == kConverting || s == kConverted; });
}

bool MenuState::canStopConversion() const
{
    return std::find(f_.selectedJobStatuses.begin(), f_.selectedJobStatuses.end(), kConverting) !=
           f_.selectedJobStatuses.end();
}

bool MenuState::canDeleteConversion() const
{
    // One job that is not converting is enough: a converting and a waiting job together give true,
    // a converting job alone or no selection gives false.
    return std::any_of(f_.selectedJobStatuses.begin(), f_.selectedJobStatuses.end(),
                       [](int s) { return s != kConverting; });
}

bool MenuState::canStartConversion() const
{
    // The size test has to come first, since front() on an empty vector is undefined.
    return f_.selectedJobStatuses.size() == 1 && f_.selectedJobStatuses.front() == kWaiting && !f_.conversionStopped;
}

bool MenuState::canSplit3DSource() const
{
    return f_.page == Page::ImportAndConversion && f_.selectedSources.size() == 1 && f_.selectedSources.front().is3D;
}

bool MenuState::canFindSourcePair() const
{
    const auto single = [](const MenuFacts::SourceClip& c) { return c.camera && !c.is3D; };
    const std::size_t n = f_.selectedSources.size();
    // The count must be tested too, because all_of is true for an empty selection.
    return (n == 1 || n == 2) && std::all_of(f_.selectedSources.begin(), f_.selectedSources.end(), single);
}

bool MenuState::canMatchStereoPair() const
{
    return f_.selectedSources.size() == 2 &&
           std::none_of(f_.selectedSources.begin(), f_.selectedSources.end(), [](const auto& c) { return c.is3D; });
}

bool MenuState::inEditRoomSourceBinArea() const { return f_.page == Page::EditRoom && f_.monitorState == MonitorState::EditBinClip; }

bool MenuState::inEditRoomStoryboardArea() const { return f_.page == Page::EditRoom && f_.monitorState == MonitorState::Storyboard; }

bool MenuState::anyVideoQBHDItemsSelectedInSourceBin() const
{
    return inEditRoomSourceBinArea() &&
           std::find(f_.selectedEditBinTypes.begin(), f_.selectedEditBinTypes.end(), kCodecClipItem) !=
               f_.selectedEditBinTypes.end();
}

// With nothing being edited the type is 0, which never equals kCodecClipItem (1024).
bool MenuState::canResetALL() const { return f_.page == Page::EditRoom && f_.editedType == kCodecClipItem; }

bool MenuState::canShowPanel(std::string_view formName, int primaryViewTag, int secondaryViewTag)
{
    // Only these two names depend on the tags, and one monitor is enough: tags 1 and 3 allow the
    // panel, 2 and 2 do not.
    if (formName != "studio3DExpandable" && formName != "threeDCorrectionExpandable") return true;
    return primaryViewTag >= 3 || secondaryViewTag >= 3;
}

}  // namespace qb::document
