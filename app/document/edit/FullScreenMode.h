#pragma once
// What the other pages ask of full screen: whether it is on, Escape leaving it, its floating edit
// bin and panels, and where the viewers hand their events.

namespace qb {
class ViewerDelegate;
}

namespace qb::document {

class FullScreenMode {
public:
    // Whether the window is in full screen, in either form: the edit room's picture or the import
    // page's movie filling the screen.
    virtual bool isFullScreen() const = 0;
    // Escape: full screen off in the form it was entered, if it is on.
    virtual void leaveFullScreenWithEscape() = 0;
    // The floating edit bin in full screen shown or hidden.
    virtual void showEditBinOverlay(bool shown) = 0;
    // In full screen, the floating panels shown come to the front again.
    virtual void raiseFloatingPanels() = 0;
    // Where the viewers hand their clicks, keys, moves and scrolling.
    virtual qb::ViewerDelegate* viewerDelegate() const = 0;

protected:
    ~FullScreenMode() = default;
};

}  // namespace qb::document
