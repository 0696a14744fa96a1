#pragma once
// The edit room's player and transport. The engine player with its picture view and sound, the
// storyboard timeline in its scroll view and the trim bar: made once, torn down before the
// storyboard and the window go. The edit room's volume, decode resolution, the scrub slider's
// press and release and the edit room's half of a move, the preset refresh once the play head
// rests. Play and pause, speeds, stop, one project playing at a time, single steps, edit points,
// split, the transport's menu items and loop. Keys and mouse on the picture and the storyboard,
// the room's Tab order and the frames that show which of them has the keys.
//
// The engine objects, the storyboard, the edited item and the play state are the document's: the
// player works on them through `Shared`, and asks the document and the other pages through `Links`
// and the page host.
// Form widgets it drives: the picture's place `_mediaPlayerView` in `_editControlView`, the
// storyboard's place `_qtScrollView`, the volume `_timelineVolumeSlider`, `_timelineVolumeDown`,
// `_timelineVolumeUp` with `_nleGradientWindow`'s `playHeadTimeRow`, `_decodeResolution`, the
// transport `_nlePlayPauseButton`, `_nleFastForwardButton`, `_nleFastReverseButton`,
// `_nleForwardSingleStepFrameButton`, `_nleReverseSingleStepFrameButton`, `_nlePreviousButton`,
// `_nleNextButton`, `_nleSplitEntryButton`, `_loopButton`, and `_nleCurrentPlayHeadTextBox`. It
// wires the controls the import page shares (the scrub slider `_timeline`, the play button
// `_playPause`, the in and out buttons `_setInPoint`, `_setOutPoint`) to the document, which
// decides which page a move or a click goes to.

#include "app/document/PageAndMonitor.h"
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QFont;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QTimer;
class QWidget;
class QWindow;
class GlobalCallerCallTarget;
class NSViewResponderEventsHandler;
class QBMediaPlayerEventsHandlerDelegate;
class QBObjCMediaPlayer;
class QBObjCMediaPlayerAudiblizer;
class QBObjCMediaPlayerPlayList;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListStoryboard;
class QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;
class QBObjCMediaPlayerVisualizer;
class SourceTemporalControl;
class SourceTemporalControlAppDelegate;
class ZV_StudioNSScrollViewPlayListUIControlOpenGL;

namespace Ui {
class ZQSProjectDocument;
}
namespace qb {
class ViewerDelegate;
}
namespace qb::platform {
struct Notification;
}

namespace qb::document {

class ProjectPageHost;
template <class T>
class SharedAcrossThreads;

class EditRoomPlayer : public QObject {
    Q_OBJECT
public:
    // What it reads and writes of the document's state.
    struct Shared {
        Ui::ZQSProjectDocument& ui;
        QWidget& window;
        // The document itself: the sender of its own plays, which pause no other window, and the
        // object of its notice to the other windows when the user plays.
        QObject& document;
        const SharedAcrossThreads<QBObjCMediaPlayerPlayListStoryboard>& playList;
        const SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& currentEditItem;
        // 1 or 2: the player shows the edited item; 3: the whole storyboard.
        const std::atomic<MonitorState>& monitorState;
        const bool& isFullScreen;
        // The engine's player, its picture and sound, the storyboard timeline and the trim bar.
        std::shared_ptr<QBObjCMediaPlayer>& mediaPlayer;
        std::shared_ptr<QBObjCMediaPlayerVisualizer>& visualizer;
        std::shared_ptr<QBObjCMediaPlayerAudiblizer>& audioOutput;
        QPointer<ZV_StudioNSScrollViewPlayListUIControlOpenGL>& storyboardView;
        std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL>& timeline;
        QPointer<SourceTemporalControl>& trimBar;
        // Kept by the document, where its tests and the other pages look: the picture's window
        // and its container, the preset refresh timer, the slider held, loop, the speed last
        // asked, and what a drag on the picture does (2 moves titles, 1 picks the white balance).
        QPointer<NSViewResponderEventsHandler>& pictureView;
        QPointer<QWidget>& pictureContainer;
        QPointer<QTimer>& refreshTimer;
        bool& scrubbing;
        bool& loopPlayback;
        int& playbackSpeed;
        int& mouseAction;
        // Made by the window set-up (null before it).
        const std::unique_ptr<QFont>& frameTimeFont;
    };
    // The document's receiver of the engine's notices and of the views' events, as the player's
    // objects take it; all empty while the document has made none.
    struct EngineTarget {
        std::shared_ptr<GlobalCallerCallTarget> notices;
        std::shared_ptr<QBMediaPlayerEventsHandlerDelegate> pictureEvents;
        SourceTemporalControlAppDelegate* trimBar = nullptr;
    };
    // What it asks of the document and the other parts of the window.
    struct Links {
        std::function<EngineTarget()> engineTarget;
        // From now on the engine's notices reach nothing.
        std::function<void()> detachEngineTarget;
        // The storyboard view's delegate (the engine target, under both of its faces) set or cleared.
        std::function<void(ZV_StudioNSScrollViewPlayListUIControlOpenGL& view, bool on)> delegateStoryboardView;
        // Runs now what the timeline and its views still have queued for the main thread.
        std::function<void()> drainMainThread;
        // The application's sound output; null when there is none.
        std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()> audioOutput;
        // Monitor outputs: the picture of the view mode the main pop-up shows; the pictures let go.
        std::function<void()> showMainViewMode;
        std::function<void()> releaseMonitorPictures;
        // Full screen: the viewers' delegate, the floating bin shown or hidden, leaving it.
        std::function<qb::ViewerDelegate*()> viewerDelegate;
        std::function<void(bool shown)> showEditBinOverlay;
        std::function<void()> leaveFullScreen;
        // The import page's preview: slower, faster, stopped with its play button.
        std::function<void()> slowerPreview;
        std::function<void()> fasterPreview;
        std::function<void()> stopPreview;
        // The document's dispatchers of the controls both pages share: the slider moved, the
        // import page's in and out buttons, play or pause and one frame on the page shown, and
        // the play button of the page shown.
        std::function<void(QObject* sender)> timeLineMoved;
        std::function<void()> setInPointClick;
        std::function<void()> setOutPointClick;
        std::function<void(QObject* sender)> playPausePressed;
        std::function<void(bool forward)> singleStepFrame;
        std::function<void(bool playing)> updatePlayPauseButtonState;
        // The edited item: its in and out points, given back to the storyboard before the
        // storyboard's selection changes, the reset button and the loop button.
        std::function<void(QObject* sender)> inButtonHit;
        std::function<void(QObject* sender)> outButtonHit;
        std::function<void()> handBackEditedItem;
        std::function<void()> enableResetAllButton;
        std::function<void(bool enabled)> updateLoopButtonStatus;
        // The storyboard's automatic undo states, off during a drag on the picture.
        std::function<void(bool on)> setAutoPushingUndoState;
        // The preset tiles drawn again for the frame shown.
        std::function<void()> updateAllPresets;
    };

    // Connects the volume, the slider, the in and out buttons and the decode resolution.
    EditRoomPlayer(Shared shared, Links links, ProjectPageHost& host, QObject* parent = nullptr);
    ~EditRoomPlayer() override;

    // The engine player with its picture view and sound output; once.
    void initializeMediaPlayer();
    // The storyboard timeline in its scroll view, its callbacks, and the trim bar; once.
    void initializeTimeline();
    // Stops the player and ends the timeline, before the storyboard and the window go.
    void tearDown();
    ZV_StudioNSScrollViewPlayListUIControlOpenGL* storyboardScrollView();
    SourceTemporalControl* sourceTemporalControl();
    // Tells the user, beside the volume, that playback is silent for want of a sound output.
    void showSilentPlaybackNote(bool silent);

    // The edit room's volume buttons and slider: the sound output's volume.
    void timelineVolumeDownClick();
    void timelineVolumeUpClick();
    void applyTimelineVolume();
    // The slider's press and release, and the edit room's half of a move.
    void timeLineStartedMoving();
    void timeLineDoneMoving();
    void scrub();
    void restartMovie();
    // The preset refresh after the play head came to rest.
    void restartRefreshTimer();
    void timeToUpdatePresets();
    void decodeResolutionChange();

    // The transport's buttons and menu items.
    void connectTransport();
    const std::vector<QAction*>& transportMenuItems() const { return transportMenuItems_; }
    void showPlayPauseMenuItem(bool playing);
    // The edit room's halves of the play button and of the frame steps.
    void playPause(bool play, QObject* sender);
    void stepFrame(bool forward);
    // The player's speed, the play button and the menu item; 0 stops.
    void setMediaSpeed(int speed);
    // As setMediaSpeed, but any other window that plays has paused before this one starts.
    void setMediaSpeedAndNotify(int speed);
    void incrementMediaPlayerSpeed();
    void decrementMediaPlayerSpeed();
    // Stops the edit room's player (Stop and K).
    void stopPlayer();
    void stopMediaPlayerProc();
    // Another document started playing.
    void stopBackgroundPlayer(const qb::platform::Notification& note);
    // The timeline's edit points and split; nothing without a timeline.
    void moveToEditPoint(bool next);
    void splitEntry();
    // An edit menu item, by its "tag" property.
    void menuEditSelected(QObject* sender);
    void toggleLoop();

    // The picture's and the storyboard's events (main thread).
    void keyDownEvent(QKeyEvent* event, QObject* recipient);
    void mouseDownEvent(QMouseEvent* event, QObject* recipient);
    void mouseUpEvent(QMouseEvent* event, QObject* recipient);
    void mouseMovedEvent(QMouseEvent* event, QObject* recipient);
    void frameDidChangeForRecipient(QObject* recipient);
    // The storyboard's selection removed, as its Delete key does.
    void deleteStoryboardSelection();

    // The edit room's Tab order, as its columns read; again whenever its views are made or put
    // back.
    void orderEditRoomTabs();
    // A frame just outside `around`, which holds the native `window`, drawn while the window has
    // the keys.
    static void frameKeyboardFocus(QWidget* around, QWindow* window);
    // The control with the keys: a widget, or the place in the window of the picture or the
    // storyboard when its native window has them; null when nothing has.
    QWidget* keyHolder() const;
    // Gives the keys to `holder` (as keyHolder names it) and brings its window to the front; null
    // gives them to the picture. It overrides a click's giving them back.
    void giveKeysTo(QWidget* holder);

protected:
    // Clicks that would take the keys from the picture or the storyboard without meaning to.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The play head the transport moves: the edited item's in monitor states 1 and 2, else the
    // storyboard's.
    QBObjCMediaPlayerPlayList* transportPlayList() const;
    // The event's point on the picture of the edited item, 0 to 1 across it; false when unmapped.
    bool normalizedImagePoint(QMouseEvent* event, QPointF* point);
    // The native window of the picture or the storyboard that `holder` is the place of; else null.
    QWindow* nativeViewAt(const QWidget* holder) const;
    // Whether `widget` is in a window of the room: the project window showing the edit room, or in
    // full screen the picture's window and the overlays over it.
    bool inRoom(const QWidget* widget) const;

    Shared s_;
    Links links_;
    ProjectPageHost& host_;

    // Shown beside the volume while no sound output could be opened.
    QPointer<QLabel> silentPlaybackNote_;
    bool timelineUserMove_ = false;
    QAction* playPauseMenuItem_ = nullptr;
    std::vector<QAction*> transportMenuItems_;  // the window's children
    // The view a click now under way gives the keys back to once it has been handled.
    QPointer<QWidget> keysAfterClick_;
    // A title dragged on the picture, and the point it was last dragged to.
    bool titleMoveUnderway_ = false;
    QPointF titleMoveLastPoint_;
};

}  // namespace qb::document
