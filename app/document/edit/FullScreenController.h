#pragma once
// Full screen of the project window and the floating panels over it. On the edit page the player
// view fills a frameless window over the window's screen, the timeline, transport and edit bin
// float over it and fade while the mouse rests, and copies of the correction panels float beside
// them; on the other pages the movie view itself goes full screen. Also the view size button of
// both viewers and the viewers' delegate, which hands their keys to the document's key table.
//
// It is handed the widgets it moves and its buttons as `Widgets`, owns whether full screen is on,
// its full-screen window, floating timeline, fade and floating panels, asks the player for its keys
// (EditRoomKeys) and the document and the other pages through its host (FullScreenHost); they in
// turn ask it through FullScreenMode.

#include "app/document/PageAndMonitor.h"
#include "app/document/PlayerEngine.h"
#include "app/document/edit/FullScreenMode.h"
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QPushButton;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QWheelEvent;
class QWidget;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;

namespace qb {
class QBMovieView;
class ViewerDelegate;
class ZQSConvertItem;
class ZQSSourceThumbnail;
class ZVQSSettingPanel;
}  // namespace qb
namespace qb::panels {
class expandablePanel;
}  // namespace qb::panels

namespace qb::document {

class OverlayFade;
class CorrectionPanels;
class EditBin;
class EditRoomKeys;
class ImportPreview;
class MonitorPictures;
class FullScreenHost;
class ProjectPageHost;
template <class T>
class SharedAcrossThreads;

class FullScreenController : public QObject, public FullScreenMode {
    Q_OBJECT
public:
    // The form's widgets it moves into full screen and back, and its buttons.
    struct Widgets {
        // The edit room's picture area, edit bin, transport bar and storyboard area.
        QWidget* pictureArea = nullptr;
        QWidget* editBinArea = nullptr;
        QWidget* transportBar = nullptr;
        QWidget* storyboardArea = nullptr;
        // The full-screen buttons of the import page and the edit room, and their view size buttons.
        QPushButton* fullScreenButton = nullptr;
        QPushButton* editRoomFullScreenButton = nullptr;
        QPushButton* viewSizeButton = nullptr;
        QPushButton* editRoomViewSizeButton = nullptr;
    };
    // What it reads of the document's and the other pages' state.
    struct Shared {
        QWidget& window;
        const SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& currentEditItem;
        // The import page's job, whose movie the preview shows.
        const std::shared_ptr<qb::ZQSConvertItem>& currentJob;
        // The edit bin's row cells.
        const std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>>& editBinCells;
        // The engine's player and its picture, the storyboard timeline and the trim bar.
        const PlayerEngine& engine;
    };
    // Makes the full-screen menu item and connects the buttons and the viewers.
    // `keys`: the player's, which full screen takes into its windows and gives back; `editBin`:
    // whose selection the floating bin shows; `importPanel`: whose preview goes full screen itself;
    // `panels`: the edit room's, which the floating panels show.
    FullScreenController(Widgets widgets, Shared shared, ProjectPageHost& host, FullScreenHost& fullScreenHost,
                         EditRoomKeys& keys, const EditBin& editBin, const ImportPreview& importPanel,
                         const CorrectionPanels& panels, QObject* parent = nullptr);
    // A document closed in full screen puts the moved widgets back before they go.
    ~FullScreenController() override;
    // The monitor outputs, made after full screen, whose whole-screen picture it ends; handed once.
    void setMonitors(MonitorPictures& monitors) { monitors_ = &monitors; }

    // Full screen on and off, in the form the page shown takes.
    void fullScreenMode();
    // Between entering full screen and leaving it, whichever form it took.
    bool isFullScreen() const override { return isFullScreen_; }
    // Sent before the application quits.
    void exitFullScreen();
    // Escape: full screen off in the form it was entered.
    void leaveFullScreenWithEscape() override;
    // The view size button: its tag 1024 offers the picture's own size ("1:1"), 0 fitting ("Fit").
    void changeViewSize(QObject* sender);

    // Shows or hides a floating copy of a correction panel; the panel is expanded while it shows.
    void showHidePanel(int index);
    // The correction panel a floating panel shows (by its `sourcePanel`); null when none.
    qb::panels::expandablePanel* floatingPanelSource(int sourcePanel) const;
    // The floating panel `index` (as showHidePanel takes it); null when it was never made.
    qb::ZVQSSettingPanel* floatingPanel(std::size_t index) const;
    // In full screen, the floating panels shown come to the front again.
    void raiseFloatingPanels() override;

    void mouseSingleClick(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void scrollWheel(QWheelEvent* event);
    // Fired by the fade timer: the overlays and the cursor go while the mouse rests.
    void hideOverlays();
    // The floating bin in full screen shown or hidden (playing hides it; the mouse brings it back).
    void showEditBinOverlay(bool shown) override;

    // The full-screen menu item ("fullScreenMode"), Ctrl+F, on the window.
    QAction* fullScreenMenuItem() const { return fullScreenMenuItem_; }
    // Where the viewers hand their clicks, keys, moves and scrolling.
    qb::ViewerDelegate* viewerDelegate() const override;
    // The edit room's full-screen window and its floating timeline (null outside full screen),
    // and the overlays' fade timer (null until full screen first began).
    QWidget* fullScreenWindow() const { return fullscreenWindow_.get(); }
    QWidget* hudTimeline() const;
    QTimer* fadeTimer() const;
    // The overlays' fade, for one on a test's own clock; the next full screen takes it.
    void setOverlayFade(std::shared_ptr<OverlayFade> fade) { overlayFade_ = std::move(fade); }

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

    Widgets w_;
    Shared s_;
    ProjectPageHost& host_;
    FullScreenHost& fullScreenHost_;
    EditRoomKeys& keys_;
    const EditBin& editBin_;
    const CorrectionPanels& panels_;
    MonitorPictures* monitors_ = nullptr;
    // The import panel's preview, which goes full screen itself; asked of the panel once.
    qb::QBMovieView* const preview_;

    bool isFullScreen_ = false;
    std::shared_ptr<QWidget> fullscreenWindow_;
    QPointer<QWidget> hudTimeline_;
    QPointer<QTimer> fadeTimer_;
    std::shared_ptr<OverlayFade> overlayFade_;

    // The floating panels by index (null: none), made by the first showHidePanel from the edit
    // room's correction panels, which the window set-up has made by then; each by the index of the
    // correction panel it shows (hudSources_) and where that panel's box sat (hudContentPlaces_).
    std::vector<QPointer<qb::ZVQSSettingPanel>> hudPanels_;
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
