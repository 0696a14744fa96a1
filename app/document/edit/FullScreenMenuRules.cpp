/*
 * Builds one table that pairs menu action names with functions computing an item's state from the
 * facts of a MenuState. The full-screen item is on in both modes and only changes its title, three
 * panel items take a Show or Hide title and are on only in full screen, and a last group stays
 * hidden in both modes.
 */
#include "app/document/edit/FullScreenMenuRules.h"

#include <optional>
#include <string>

namespace qb::document {

namespace {

MenuItemState hiddenItem(bool hidden, bool on) { return {on, hidden, {}, {}}; }
MenuItemState titled(std::string title, bool on) { return {on, {}, std::move(title), {}}; }

// A panel whose visibility is not known counts as not shown: an empty value with "3D Controls"
// gives "Show 3D Controls".
std::string showHideTitle(const std::optional<bool>& visible, const char* what)
{
    return std::string(visible.value_or(false) ? "Hide " : "Show ") + what;
}

}  // namespace

const std::vector<MenuRule>& fullScreenMenuRules()
{
    static const std::vector<MenuRule> table{
        {{"fullScreenMode"},
         [](const MenuState& s) {
             return titled(s.facts().fullScreen ? "Exit Full Screen" : "Enter Full Screen", true);
         }},
        {{"showHide3D"},
         [](const MenuState& s) {
             return titled(showHideTitle(s.facts().floatingPanelsVisible[0], "3D Controls"), s.facts().fullScreen);
         }},
        {{"showHideImageControls"},
         [](const MenuState& s) {
             return titled(showHideTitle(s.facts().floatingPanelsVisible[1], "Image Controls"), s.facts().fullScreen);
         }},
        {{"showHideFramingControls"},
         [](const MenuState& s) {
             return titled(showHideTitle(s.facts().floatingPanelsVisible[2], "Framing Controls"),
                           s.facts().fullScreen);
         }},
        {{"showHideDebayerControls", "showHideLookControls", "showHidePrimaryControls", "showHideWorkspaceControls",
          "showHideTools"},
         [](const MenuState& s) { return hiddenItem(true, s.facts().fullScreen); }},
    };
    return table;
}

}  // namespace qb::document
