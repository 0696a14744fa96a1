#pragma once
// The edit room's player and transport. The engine player with its picture view and sound, the
// storyboard timeline in its scroll view and the trim bar: made once, torn down before the
// storyboard and the window go. The edit room's volume, decode resolution, the scrub slider's
// press and release and the edit room's half of a move, the preset refresh once the play head
// rests. Play and pause, speeds, stop, one project playing at a time, single steps, edit points,
// split, the transport's menu items and loop. Keys and mouse on the picture and the storyboard,
// the room's Tab order and the frames that show which of them has the keys.
//
// It owns the engine objects and the play state (`PlayerEngine`), which it hands the pages that
// follow it; the storyboard and the edited item are the document's, read through `Shared`. It is
// handed the widgets it drives as `Widgets`, the transport's among them, and asks the document
// through its host (EditRoomPlayerHost) and the other pages through their faces (EditBin,
// FullScreenMode, MonitorPictures, ImportPreview); the scrub slider it follows is the import
// panel's. The edit room asks it through EditTransport, full screen through EditRoomKeys.

#include "app/document/ControlText.h"
#include "app/document/PageAndMonitor.h"
#include "app/document/PlayerEngine.h"
#include "app/document/edit/EditRoomKeys.h"
#include "app/document/edit/EditTransport.h"
#include "app/document/edit/ScrubFollowing.h"

#include <QObject>
#include <QPointF>
#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QBoxLayout;
class QComboBox;
class QFont;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;
class QWidget;
class QWindow;
class NSViewResponderEventsHandler;
class QBObjCMediaPlayer;
class QBObjCMediaPlayerAudiblizer;
class QBObjCMediaPlayerPlayList;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListStoryboard;
class QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;
class QBObjCMediaPlayerVisualizer;
class SourceTemporalControl;
class ZV_StudioNSScrollViewPlayListUIControlOpenGL;

namespace qb::platform {
struct Notification;
}

namespace qb::document {

class EditBin;
class EditRoomImport;
class EditRoomPlayerHost;
class EditedItemPoints;
class FullScreenMode;
class ImportPreview;
class MonitorPictures;
class PresetTiles;
class ProjectPageHost;
template <class T>
class SharedAcrossThreads;

class EditRoomPlayer : public QObject, public EditTransport, public EditRoomKeys, public ScrubFollowing {
    Q_OBJECT
public:
    // The form's widgets the player drives.
    struct Widgets {
        // The column of the picture and its controls, with its layout; the picture's place in it;
        // the storyboard's place.
        QWidget* controlColumn = nullptr;
        QBoxLayout* controlColumnLayout = nullptr;
        QWidget* pictureArea = nullptr;
        QWidget* storyboardArea = nullptr;
        // The bar under the picture, its row of the play head's time and the volume.
        QWidget* timeBar = nullptr;
        QBoxLayout* timeRow = nullptr;
        QLabel* playHeadTime = nullptr;
        QSlider* volume = nullptr;
        QPushButton* volumeDown = nullptr;
        QPushButton* volumeUp = nullptr;
        QComboBox* decodeResolution = nullptr;
        // The transport.
        QPushButton* playPause = nullptr;
        QPushButton* fastForward = nullptr;
        QPushButton* fastReverse = nullptr;
        QPushButton* stepForward = nullptr;
        QPushButton* stepReverse = nullptr;
        QPushButton* previousEditPoint = nullptr;
        QPushButton* nextEditPoint = nullptr;
        QPushButton* split = nullptr;
        QPushButton* loop = nullptr;
        // The edited item's in and out, which trim it as the menu's items do; full screen, which
        // the player only lays out.
        QPushButton* inButton = nullptr;
        QPushButton* outButton = nullptr;
        QPushButton* fullScreen = nullptr;
        // The room's other controls in the order Tab takes them (after the edit bin and the import
        // button, which the host hands over): those before the picture, those
        // between the picture and the transport, the settings tables (their rows' controls) and
        // those after them.
        std::vector<QWidget*> tabBeforePicture;
        std::vector<QWidget*> tabUnderPicture;
        std::vector<QTableWidget*> settingsTables;
        std::vector<QWidget*> tabAfterPanels;
    };
    // What it reads and writes of the document's state.
    struct Shared {
        QWidget& window;
        // The document itself: the sender of its own plays, which pause no other window, and the
        // object of its notice to the other windows when the user plays.
        QObject& document;
        const SharedAcrossThreads<QBObjCMediaPlayerPlayListStoryboard>& playList;
        const SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& currentEditItem;
        // What the player shows: the edited item (EditedItem or EditBinClip) or the whole storyboard.
        const std::atomic<MonitorState>& monitorState;
        // Made by the window set-up (null before it).
        const std::unique_ptr<QFont>& frameTimeFont;
        PlayPictures playPictures;
    };
    // Connects the volume and the decode resolution.
    // `editBin`: where the room's Tab order starts, and what a click on the storyboard deselects.
    EditRoomPlayer(Widgets widgets, Shared shared, ProjectPageHost& host, EditRoomPlayerHost& playerHost,
                   EditBin& editBin, QObject* parent = nullptr);
    ~EditRoomPlayer() override;
    // Full screen, made after the player; handed once, by the window set-up.
    void setFullScreen(FullScreenMode& fullScreen) { fullScreen_ = &fullScreen; }
    // The monitor outputs, made after the player, whose pictures show its view modes; handed once.
    void setMonitors(MonitorPictures& monitors) { monitors_ = &monitors; }
    // The import panel, made after the player: the edit menu's commands on the import page and
    // the scrub slider the player follows; handed once.
    void setImportPreview(ImportPreview& importPanel) { importPanel_ = &importPanel; }
    // The import flow, made after the player, whose edit room button the room's Tab order takes.
    void setEditRoomImport(const EditRoomImport& import) { import_ = &import; }
    // The colour databases, made after the player, whose tiles it has drawn again at rest.
    void setPresetTiles(PresetTiles& tiles) { presetTiles_ = &tiles; }
    // The edit room, made after the player, which sets the edited item's points; handed once.
    void setEditedItemPoints(EditedItemPoints& editRoom) { editRoom_ = &editRoom; }

    // The engine objects and the play state, which the pages that follow the player read; tests
    // set them as a window's use would have left them.
    const PlayerEngine& engine() const { return engine_; }
    PlayerEngine& engine() { return engine_; }
    // Each null until made (and again after the teardown).
    QBObjCMediaPlayer* mediaPlayer() const { return engine_.mediaPlayer.get(); }
    QBObjCMediaPlayerVisualizer* visualizer() const { return engine_.visualizer.get(); }
    QBObjCMediaPlayerAudiblizer* audioOutput() const { return engine_.audioOutput.get(); }
    QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL* timeline() const { return engine_.timeline.get(); }
    ZV_StudioNSScrollViewPlayListUIControlOpenGL* storyboardView() const;
    SourceTemporalControl* trimBar() const;
    NSViewResponderEventsHandler* pictureView() const;
    bool isScrubbing() const { return engine_.scrubbing; }
    // The scrub slider took over the player, or let it go.
    void setScrubbing(bool scrubbing) { engine_.scrubbing = scrubbing; }
    bool loopPlayback() const { return engine_.loopPlayback; }
    int playbackSpeed() const { return engine_.playbackSpeed; }
    // The next click on the picture picks the white-balance colour.
    void pickWhiteBalanceWithNextClick() override { engine_.mouseAction = PlayerEngine::kPickWhiteBalance; }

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
    // Tells the user, beside the volume, how many frames the playback under way (or the last
    // one) could not show in time; hidden while it has shown every frame.
    void showDroppedFrames();

    // The edit room's volume buttons and slider: the sound output's volume.
    void timelineVolumeDownClick();
    void timelineVolumeUpClick();
    void applyTimelineVolume();
    // The slider's press and release, and the edit room's half of a move.
    void timeLineStartedMoving() override;
    void timeLineDoneMoving() override;
    void scrub();
    void restartMovie();
    // The preset refresh after the play head came to rest; stopped for good as the window closes.
    void restartRefreshTimer() override;
    void timeToUpdatePresets();
    void stopPresetRefresh();
    QTimer* presetRefreshTimer() const;
    void decodeResolutionChange();

    // The transport's buttons and menu items.
    void connectTransport();
    // What the editing half shows on the transport (EditTransport).
    void setMediaPlayerControlsEnabled(bool enabled, bool isBin) override;
    void showPlayButtonStopped() override;
    // The transport's play button shows `playing` (ControlText.h).
    void showPlaying(bool playing);
    bool playButtonChecked() const override;
    void clickPlayButton() override;
    void revealPlayButton() override;
    void showTransport(bool show) override;
    void showTrimButtons(bool in, bool out) override;
    void showPlayHeadTime(const std::string& text) override;
    void showVolumeOfOutput() override;
    // The loop button's pictures, on and off; given by the window set-up, none before it.
    void setLoopPictures(const QIcon& on, const QIcon& off);
    // The loop button shows the loop state, enabled or not.
    void updateLoopButtonStatus(bool enabled);
    const std::vector<QAction*>& transportMenuItems() const { return transportMenuItems_; }
    void showPlayPauseMenuItem(bool playing);
    // The edit room's halves of the play button and of the frame steps.
    void playPause(bool play, QObject* sender);
    void stepFrame(bool forward);
    // The player's speed, the play button and the menu item; 0 stops.
    void setMediaSpeed(int speed);
    // As setMediaSpeed, but any other window that plays has paused before this one starts.
    void setMediaSpeedAndNotify(int speed) override;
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
    // A dissolve from the chosen storyboard cell into the next, chosen for its length.
    void addDissolve();
    // An edit menu item, by its "tag" property.
    void menuEditSelected(QObject* sender);
    void toggleLoop();

    // The picture's and the storyboard's events (main thread).
    // Whether the next click on the picture picks the white-balance colour (a correction panel's
    // pick button arms it) rather than moving titles.
    bool clickPicksWhiteBalance() const { return engine_.mouseAction == PlayerEngine::kPickWhiteBalance; }
    void keyDownEvent(QKeyEvent* event, QObject* recipient);
    void mouseDownEvent(QMouseEvent* event, QObject* recipient);
    void mouseUpEvent(QMouseEvent* event, QObject* recipient);
    void mouseMovedEvent(QMouseEvent* event, QObject* recipient);
    void frameDidChangeForRecipient(QObject* recipient);
    // The picture redrawn at its size, when there is one.
    void redrawPicture() override;
    // The storyboard's selection removed, as its Delete key does.
    void deleteStoryboardSelection();

    // The edit room's Tab order, as its columns read; again whenever its views are made or put
    // back.
    void orderEditRoomTabs() override;
    // A frame just outside `around`, which holds the native `window`, drawn while the window has
    // the keys.
    static void frameKeyboardFocus(QWidget* around, QWindow* window);
    // The control with the keys: a widget, or the place in the window of the picture or the
    // storyboard when its native window has them; null when nothing has.
    QWidget* keyHolder() const override;
    // Gives the keys to `holder` (as keyHolder names it) and brings its window to the front; null
    // gives them to the picture. It overrides a click's giving them back.
    void giveKeysTo(QWidget* holder) override;
    // The picture's window's place in the picture area; null until the picture is made.
    QWidget* pictureContainer() const;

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
    // Whether the window is in full screen; not before full screen is handed.
    bool inFullScreen() const;
    // Whether `widget` is in a window of the room: the project window showing the edit room, or in
    // full screen the picture's window and the overlays over it.
    bool inRoom(const QWidget* widget) const;

    Widgets w_;
    Shared s_;
    ProjectPageHost& host_;
    EditRoomPlayerHost& playerHost_;
    EditBin& editBin_;
    FullScreenMode* fullScreen_ = nullptr;
    MonitorPictures* monitors_ = nullptr;
    ImportPreview* importPanel_ = nullptr;
    const EditRoomImport* import_ = nullptr;
    PresetTiles* presetTiles_ = nullptr;
    EditedItemPoints* editRoom_ = nullptr;
    PlayerEngine engine_;

    QPointer<QWidget> pictureContainer_;
    QPointer<QTimer> refreshTimer_;

    // Shown beside the volume while no sound output could be opened.
    QPointer<QLabel> silentPlaybackNote_;
    QPointer<QLabel> droppedFramesNote_;
    std::optional<QIcon> loopImage_;
    std::optional<QIcon> loopOffImage_;
    QAction* playPauseMenuItem_ = nullptr;
    std::vector<QAction*> transportMenuItems_;  // the window's children
    // The view a click now under way gives the keys back to once it has been handled.
    QPointer<QWidget> keysAfterClick_;
    // After that click, the top window clicked and when it was let go: the window system may hand that
    // window the keys only after they were given back, and then they go back again.
    QPointer<QWindow> windowClicked_;
    QPointer<QWidget> keysAfterLateActivation_;
    QElapsedTimer sinceClick_;
    void keysWentTo(QWindow* window);
    // A title dragged on the picture, and the point it was last dragged to.
    bool titleMoveUnderway_ = false;
    QPointF titleMoveLastPoint_;
};

}  // namespace qb::document
