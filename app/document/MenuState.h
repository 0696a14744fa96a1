#pragma once
// What the project window's menu items show, from a snapshot of the document's pages and
// selections, without a window: whether each item is enabled, and for some whether it is
// shown, its title and its check mark; and the selection questions the window's commands ask.

#include "app/document/PageAndMonitor.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::document {

// The document as the menus see it at one moment.
struct MenuFacts {
    Page page = Page::ImportAndConversion;
    MonitorState monitorState = MonitorState::Nothing;

    struct SourceClip {
        bool is3D = false;
        bool camera = false;  // the maker's camera file
        bool playAllFrames = false;
    };
    std::vector<SourceClip> selectedSources;
    std::vector<int> selectedJobStatuses;  // of the selected conversion jobs
    bool conversionStopped = false;
    std::vector<unsigned> selectedEditBinTypes;  // item types of the selected edit-bin entries
    bool selectedEditBinClipState = false;       // the clip state of the one selected entry was found
    bool shownJobIsStillSequence = false;        // the import panel's job is of a still sequence

    unsigned editedType = 0;  // the item being edited; 0 none
    bool hasStoryboard = false;
    bool okToExportMovie = false;
    bool okToExportStillFrame = false;

    bool namedFile = false;
    bool clipDetailsEnabled = false;
    bool fullScreen = false;
    // The floating panels of full screen (3D, image, framing): nothing when not made, else shown.
    std::array<std::optional<bool>, 3> floatingPanelsVisible{};
    bool loopPlayback = false;
    bool canUndo = false;
    bool canRedo = false;
    // The steps Undo and Redo would take back and bring back ("Split"); empty when unnamed.
    std::string undoName, redoName;
    bool storyboardFocused = false;  // the storyboard view has the keyboard
    bool storyboardSelection = false;  // something is selected on the storyboard
    bool clipboardHasItems = false;
};

// What one menu item shows; members left empty are not changed on the item.
struct MenuItemState {
    bool enabled = true;
    std::optional<bool> hidden;
    std::optional<std::string> title;
    std::optional<bool> checked;

    bool operator==(const MenuItemState&) const = default;
};

class MenuState;

// The rule of a group of commands: what their items show. Each part of the window keeps a table
// of the commands it owns; a command is listed in one table only.
struct MenuRule {
    std::vector<std::string_view> actions;
    MenuItemState (*decide)(const MenuState&);
};

class MenuState {
public:
    explicit MenuState(MenuFacts facts) : f_(std::move(facts)) {}
    const MenuFacts& facts() const { return f_; }

    // The item of command `action` (the command's name, e.g. "exportMovie").
    MenuItemState validate(std::string_view action) const;

    bool canDelete() const;
    // The edit room's storyboard has the keys and a selection that Delete and Cut would remove.
    bool storyboardDeletable() const;
    bool canReveal() const;
    bool canStopConversion() const;
    bool canDeleteConversion() const;
    bool canStartConversion() const;
    bool canSplit3DSource() const;
    bool canFindSourcePair() const;
    bool canMatchStereoPair() const;
    bool inEditRoomSourceBinArea() const;
    bool inEditRoomStoryboardArea() const;
    bool anyVideoQBHDItemsSelectedInSourceBin() const;
    bool canResetALL() const;

    // The 3D correction panels show only while a monitor shows a stereo view mode (tag 3 or
    // more); every other panel always may.
    static bool canShowPanel(std::string_view formName, int primaryViewTag, int secondaryViewTag);

private:
    MenuFacts f_;
};

}  // namespace qb::document
