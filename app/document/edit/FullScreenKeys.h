#pragma once
// The rules of the project window's viewer keys, view size toggle, floating panels and overlay
// fade, apart from the window so that they are tested without a screen.

#include "app/document/PageAndMonitor.h"
#include <QRect>
#include <QString>
#include <Qt>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QKeyEvent;

namespace qb::document {

// What a key handed on by a viewer does.
enum class ViewerKeyAction {
    None,
    LeaveFullScreen,
    SetInPoint,
    SetOutPoint,
    AddToConvert,
    EditBinKey,    // the edit bin takes the arrow (dimming the selected cell first in full screen)
    SourceBinKey,  // the source bin takes the arrow
};

// One key as the table reads it: Qt's key code, its text, the modifiers held and whether caps
// lock is on (which the table counts as a modifier, so caps-lock letters do nothing).
struct ViewerKey {
    int key = 0;
    QString text;
    Qt::KeyboardModifiers modifiers;
    bool capsLock = false;
};

// Up and down arrows go to the page's bin whatever the modifiers (they always carry one where
// the keys were first handled); every other key does something only without modifiers.
// Pages: 0 import, 1 edit room, 2 export.
ViewerKeyAction viewerKeyAction(const ViewerKey& key, Page page);
// The key of an event, caps lock read from the window system's modifier state.
ViewerKey viewerKeyOf(const QKeyEvent& event);

// The floating panel a panel action ("showHide3D", ...) toggles; nothing for another name.
std::optional<int> floatingPanelIndex(std::string_view action);
// The panel actions in the order of the menu, each with its index.
struct PanelAction {
    const char* name;
    int index;
};
extern const PanelAction kPanelActions[8];

// The view size button offers actual size with tag 1024 ("1:1") and fit with tag 0 ("Fit").
constexpr int kActualSizeTag = 1024;
struct ViewSizeStep {
    bool actualSize;  // the view takes the picture's own size
    QString title;    // the button's next title
    int tag;          // and its next tag
};
ViewSizeStep viewSizeStep(int senderTag);

// Where the overlays float over the full-screen picture: the edit bin in the top left corner, the
// transport and timeline along the bottom, centred clear of the bin. Each keeps the size it had
// in the window, so that its controls look as they did there, within the screen and at most half
// its height, never wider than the screen leaves beside the bin.
struct OverlayFrames {
    QRect bin;
    QRect timeline;
};
constexpr int kOverlayMargin = 12;
OverlayFrames overlayFrames(const QRect& screen, QSize bin, QSize timeline);

// The full-screen overlays stay while the mouse or the wheel moves and go after 2.5 s of rest.
class OverlayFade {
public:
    static constexpr std::int64_t kRestMs = 2500;
    // Milliseconds of a steady clock; the default reads the system's.
    using Clock = std::function<std::int64_t()>;
    explicit OverlayFade(Clock clock = {});
    void push();
    // Whether the rest since the last push is long enough; false before any push.
    bool due() const;
    // Until due, at least 1 ms.
    std::int64_t remainingMs() const;

private:
    Clock clock_;
    std::optional<std::int64_t> deadline_;
};

}  // namespace qb::document
