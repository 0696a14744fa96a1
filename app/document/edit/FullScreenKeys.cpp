/*
 * Holds the decisions behind full screen as functions of their arguments, touching no widget:
 * which action a viewer key asks for, which floating panel an action name means, how the view size
 * toggles, and where the overlays sit. The one state kept is the fade's deadline, which push()
 * moves forward and due() and remainingMs() read against the same clock.
 */
#include "app/document/edit/FullScreenKeys.h"

#include <QKeyEvent>

#include <algorithm>
#include <chrono>

namespace qb::document {

namespace {
// X11 and xkb both keep caps lock in this bit of the native modifier state.
constexpr quint32 kNativeLockMask = 0x2;
}  // namespace

ViewerKeyAction viewerKeyAction(const ViewerKey& key, Page page)
{
    // Arrows are settled before the modifier test, so they still reach a bin with Shift or caps
    // lock on; the letters and Escape do not.
    if (key.key == Qt::Key_Up || key.key == Qt::Key_Down) {
        if (page == Page::EditRoom) return ViewerKeyAction::EditBinKey;
        if (page == Page::ImportAndConversion) return ViewerKeyAction::SourceBinKey;
        return ViewerKeyAction::None;
    }
    // The keypad flag is not a held key: "i" from a keypad-less layout may still carry it.
    const Qt::KeyboardModifiers held = key.modifiers & ~Qt::KeypadModifier;
    if (held != Qt::NoModifier || key.capsLock) return ViewerKeyAction::None;
    if (key.key == Qt::Key_Escape) return ViewerKeyAction::LeaveFullScreen;
    if (key.text == QLatin1String("i")) return ViewerKeyAction::SetInPoint;
    if (key.text == QLatin1String("o")) return ViewerKeyAction::SetOutPoint;
    if (key.text == QLatin1String("a")) return ViewerKeyAction::AddToConvert;
    return ViewerKeyAction::None;
}

ViewerKey viewerKeyOf(const QKeyEvent& event)
{
    return {event.key(), event.text(), event.modifiers(), (event.nativeModifiers() & kNativeLockMask) != 0};
}

const PanelAction kPanelActions[8] = {
    {"showHide3D", 0},
    {"showHideImageControls", 1},
    {"showHideTools", 1},
    {"showHideFramingControls", 2},
    {"showHideWorkspaceControls", 2},
    {"showHidePrimaryControls", 5},
    {"showHideLookControls", 6},
    {"showHideDebayerControls", 7},
};

// Two names may share a panel, as showHideImageControls and showHideTools both give 1. Index 0 is
// valid, so test the optional, not its value.
std::optional<int> floatingPanelIndex(std::string_view action)
{
    for (const PanelAction& a : kPanelActions)
        if (action == a.name) return a.index;
    return std::nullopt;
}

ViewSizeStep viewSizeStep(int senderTag)
{
    if (senderTag == kActualSizeTag) return {true, QStringLiteral("Fit"), 0};
    return {false, QStringLiteral("1:1"), kActualSizeTag};
}

OverlayFrames overlayFrames(const QRect& screen, QSize bin, QSize timeline)
{
    constexpr int m = kOverlayMargin;
    const int inner = std::max(0, screen.width() - 2 * m);
    const int binWidth = std::clamp(bin.width(), 0, inner / 3);
    // The inner max keeps the upper bound from going below 0, which std::clamp requires.
    const int binHeight = std::clamp(bin.height(), 0, std::max(0, screen.height() - 2 * m));
    const QRect binFrame(screen.x() + m, screen.y() + m, binWidth, binHeight);

    // Right of the bin when the screen is too narrow to centre the timeline clear of it.
    const int left = binWidth > 0 ? binFrame.right() + 1 + m : screen.x() + m;
    const int room = std::max(0, screen.x() + screen.width() - m - left);
    const int width = std::clamp(timeline.width(), 0, room);
    const int height = std::clamp(timeline.height(), 0, screen.height() / 2);
    // Centred unless that would overlap the bin. With a margin of 20, a 300 wide bin and a 1400
    // wide timeline on a 1920 screen at 0, centring gives 260 but left is 340, so x is 340.
    const int x = std::max(left, screen.x() + (screen.width() - width) / 2);
    const QRect timelineFrame(x, screen.y() + screen.height() - m - height, width, height);
    return {binFrame, timelineFrame};
}

OverlayFade::OverlayFade(Clock clock) : clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
}

void OverlayFade::push() { deadline_ = clock_() + kRestMs; }

bool OverlayFade::due() const { return deadline_ && clock_() >= *deadline_; }

std::int64_t OverlayFade::remainingMs() const
{
    // Before the first push() nothing is due and the whole rest time remains; a passed deadline
    // gives 1, never zero or less.
    if (!deadline_) return kRestMs;
    return std::max<std::int64_t>(1, *deadline_ - clock_());
}

}  // namespace qb::document
