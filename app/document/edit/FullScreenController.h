#pragma once
// Full screen of the project window and the floating panels over it. On the edit page the player
// view fills a frameless window over the window's screen, the timeline, transport and edit bin
// float over it and fade while the mouse rests, and copies of the correction panels float beside
// them; on the other pages the movie view itself goes full screen. Also the view size button of
// both viewers and the viewers' delegate, which hands their keys to the document's key table.
//
// Widgets of the form it moves: `_mediaPlayerView`, `_qbMovScrollView`, `_nleGradientWindow`,
// `_qtScrollView`, `_movieView`; its buttons `_fullScreenButton`, `_timelineFullScreenButton`,
// `_viewSizeButton`, `_nleViewSizeButton`.

#include "app/document/PageAndMonitor.h"
#include <QObject>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QWheelEvent;
class QWidget;
class QBObjCMediaPlayer;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;
class QBObjCMediaPlayerVisualizer;
class SourceTemporalControl;

namespace Ui {
class ZQSProjectDocument;
}
namespace qb {
class ViewerDelegate;
class ZQSConvertItem;
class ZQSSourceThumbnail;
class ZVQSSettingPanel;
}  // namespace qb
namespace qb::panels {
class expandableLook;
class expandablePanel;
}  // namespace qb::panels

namespace qb::document {

class OverlayFade;
class ProjectPageHost;
template <class T>
class SharedAcrossThreads;

class FullScreenController : public QObject {
    Q_OBJECT
public:
    // What it reads and writes of the document's state.
    struct Shared {
        Ui::ZQSProjectDocument& ui;
        QWidget& window;
        bool& isFullScreen;
        const SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& currentEditItem;
        // The import page's job, whose movie the preview shows.
        const std::shared_ptr<qb::ZQSConvertItem>& currentJob;
        // The correction panels the floating copies show, and the edit bin's row cells.
        const std::vector<std::shared_ptr<qb::panels::expandablePanel>>& panelsAV;
        const std::unique_ptr<qb::panels::expandableLook>& lookPanel;
        const std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>>& editBinCells;
        // The engine's player and its pictures, the storyboard timeline and the trim bar.
        const std::shared_ptr<QBObjCMediaPlayer>& mediaPlayer;
        const std::shared_ptr<QBObjCMediaPlayerVisualizer>& visualizer;
        const std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL>& timeline;
        const QPointer<SourceTemporalControl>& trimBar;
        // Kept by the document, where its tests look: the full-screen window, the floating
        // timeline, the fade timer and its clock, the floating panels by index (null: none).
        std::shared_ptr<QWidget>& fullscreenWindow;
        QPointer<QWidget>& hudTimeline;
        QPointer<QTimer>& fadeTimer;
        std::shared_ptr<OverlayFade>& overlayFade;
        std::vector<QPointer<qb::ZVQSSettingPanel>>& hudPanels;
    };
    // What it asks of the other parts of the window.
    struct Links {
        // The viewers' keys, to the document's key table.
        std::function<void(QKeyEvent*)> keyDown;
        // The edit bin's selected rows.
        std::function<std::vector<std::size_t>()> selectedEditBinRows;
        // A correction panel opened or closed: the panels' rows take their new heights.
        std::function<void()> relayoutPanels;
        // The whole-screen picture goes and the player view's own comes back, when there is one.
        std::function<void()> endWholeScreenPicture;
        // The edit room's Tab order, made again for the views that came back from full screen.
        std::function<void()> orderEditRoomTabs;
        // The control with the keys (the picture's or the storyboard's place while its native
        // window has them), and the keys given to one with its window brought to the front; null
        // gives them to the picture.
        std::function<QWidget*()> keyHolder;
        std::function<void(QWidget* holder)> giveKeysTo;
    };

    // Makes the full-screen menu item and connects the buttons and the viewers.
    FullScreenController(Shared shared, Links links, ProjectPageHost& host, QObject* parent = nullptr);
    // A document closed in full screen puts the moved widgets back before they go.
    ~FullScreenController() override;

    // Full screen on and off, in the form the page shown takes.
    void fullScreenMode();
    // Sent before the application quits.
    void exitFullScreen();
    // Escape: full screen off in the form it was entered.
    void leaveFullScreenWithEscape();
    // The view size button: its tag 1024 offers the picture's own size ("1:1"), 0 fitting ("Fit").
    void changeViewSize(QObject* sender);

    // Shows or hides a floating copy of a correction panel; the panel is expanded while it shows.
    void showHidePanel(int index);
    // The correction panel a floating panel shows (by its `sourcePanel`); null when none.
    qb::panels::expandablePanel* floatingPanelSource(int sourcePanel) const;

    void mouseSingleClick(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void scrollWheel(QWheelEvent* event);
    // Fired by the fade timer: the overlays and the cursor go while the mouse rests.
    void hideOverlays();
    // The floating bin in full screen shown or hidden (playing hides it; the mouse brings it back).
    void showEditBinOverlay(bool shown);

    // The full-screen menu item ("fullScreenMode"), Ctrl+F, on the window.
    QAction* fullScreenMenuItem() const { return fullScreenMenuItem_; }
    // Where the viewers hand their clicks, keys, moves and scrolling.
    qb::ViewerDelegate* viewerDelegate() const;

private:
    class ViewerEvents;
    struct WidgetPlace;

    void enterEditRoomFullScreen();
    // Leaves edit-page full screen: every moved widget back to its place and frame.
    // Back from either kind of full screen, to the page it was entered from.
    void leaveFullScreen();
    void leaveEditRoomFullScreen();
    void enterMovieFullScreen();
    void leaveMovieFullScreen();
    void setFullScreenShortcuts(bool on);
    void makeFloatingPanels();
    // The floating panels' contents back to their correction panels, hidden.
    void returnFloatingPanelContents();
    void showOverlays();
    void restoreCursor();
    // The keys back to what had them before full screen, else to the page's picture.
    void giveKeysBack();

    Shared s_;
    Links links_;
    ProjectPageHost& host_;

    std::vector<std::shared_ptr<qb::panels::expandablePanel>> hudSources_;
    std::vector<std::shared_ptr<WidgetPlace>> hudContentPlaces_;
    // The edit bin's floating window in full screen.
    QPointer<QWidget> binOverlay_;
    // Escape in any window of full screen (the picture's, the overlays', the floating panels').
    QPointer<QAction> leaveFullScreenAction_;
    bool overlaysHidden_ = false;
    bool cursorHidden_ = false;
    std::optional<Page> fullScreenPage_;
    // What had the keys when full screen began.
    QPointer<QWidget> keysBefore_;
    // Where the moved widgets came from: player view, edit bin, timeline, transport; the movie view.
    std::shared_ptr<WidgetPlace> saveMediaRect_, saveScrollRect_, saveTimelineRect_, saveTransportRect_, saveMovieRect_;
    QPointer<QAction> fullScreenMenuItem_;
    std::unique_ptr<ViewerEvents> viewerEvents_;
};

}  // namespace qb::document
