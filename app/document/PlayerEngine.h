#pragma once
// The edit room's player as the other pages see it: the engine's player with its picture and
// sound, the picture's window, the storyboard timeline in its view, the trim bar, and the play
// state. The player (edit/EditRoomPlayer.h) makes, drives and releases them; the pages that follow
// the player are handed them to read, the monitor outputs to give the player its picture.

#include <QPointer>

#include <memory>

class NSViewResponderEventsHandler;
class QBObjCMediaPlayer;
class QBObjCMediaPlayerAudiblizer;
class QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;
class QBObjCMediaPlayerVisualizer;
class SourceTemporalControl;
class ZV_StudioNSScrollViewPlayListUIControlOpenGL;

namespace qb::document {

struct PlayerEngine {
    // What a click on the picture does.
    static constexpr int kPickWhiteBalance = 1;
    static constexpr int kMoveTitles = 2;

    // Released in the player's teardown, before the storyboard and the window go.
    std::shared_ptr<QBObjCMediaPlayer> mediaPlayer;
    // The player view's own picture, which the monitor outputs make for the view mode shown.
    std::shared_ptr<QBObjCMediaPlayerVisualizer> visualizer;
    // The application's one audio output, shared with every document.
    std::shared_ptr<QBObjCMediaPlayerAudiblizer> audioOutput;
    QPointer<ZV_StudioNSScrollViewPlayListUIControlOpenGL> storyboardView;
    std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> timeline;
    QPointer<SourceTemporalControl> trimBar;
    QPointer<NSViewResponderEventsHandler> pictureView;

    // The scrub slider is moving the player.
    bool scrubbing = false;
    bool loopPlayback = false;
    // The speed last asked of the player (0: stopped).
    int playbackSpeed = 1;
    int mouseAction = kMoveTitles;
};

}  // namespace qb::document
