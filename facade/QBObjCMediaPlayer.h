#pragma once
// The application's player: plays a lent playlist on the attached video views and audio
// output, moves the play head, tells registered targets where the play head is and when
// playback stopped by itself, and makes pictures of file frames and playlist frames.
//
// Statuses are the facade's: 1 when the wrapper holds no player, 2 for a null argument, the
// engine's status otherwise (13 while playing where the engine refuses).
//
// Ownership: the player is the wrapper's. A playlist is lent (the caller keeps it alive while
// it is set). Visualizers, timeline controls and the audio output are held while attached, so
// their engine objects stay alive as long as the engine draws into them; removing one lets it
// go. Notification targets are held by the engine's copies of their records.

#include "engine/media/GlobalCallerCallType.h"
#include "facade/QBObjCMediaPlayerLender.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QBMediaPlayer;
class QBMediaPlayerPlayListUIControl;
class QBObjCMediaPlayerAudiblizer;
class QBObjCMediaPlayerImage;
class QBObjCMediaPlayerImporterUserData;
class QBObjCMediaPlayerPlayList;
class QBObjCMediaPlayerVisualizer;

// Whatever lends the timeline control a player drives.
using QBObjCMediaPlayerPlayListUIControlLender = QBObjCMediaPlayerLender<QBMediaPlayerPlayListUIControl>;

class QBObjCMediaPlayer {
public:
    QBObjCMediaPlayer();
    // Deletes the player (which stops playback) before letting the attached outputs go.
    ~QBObjCMediaPlayer();
    QBObjCMediaPlayer(const QBObjCMediaPlayer&) = delete;
    QBObjCMediaPlayer& operator=(const QBObjCMediaPlayer&) = delete;

    // ---- Forwarders ----
    // 0 stops.
    int setPlaySpeed(int speed);
    int getPlaySpeed(int* speed);
    // Frames the current (or last) playback at speed 1 passed without showing: the machine
    // could not render them in time. Counted afresh at each start.
    int getDroppedFrameCount(unsigned* count);
    // 5 without a playlist.
    int getPlayListRate(unsigned* rate, unsigned* scale);
    int getPlayListFrameWidth(unsigned* width, unsigned* height);
    // Stops playback first, then moves the playlist's play head and tells the playlist's targets.
    int setNormalizedPlayHeadLocation(double location);
    int setLoopType(int type);
    // A decode resolution code.
    int setResolution(int resolution);
    int setAsyncRenderPipelineQueueDepth(unsigned depth);
    int setAsyncFailureCancelThreshold(unsigned misses);
    int setImageManagerTargetImageQuantity(unsigned quantity);
    int getRecommendedImageManagerTargetImageQuantity(unsigned* quantity);
    int prepareTitles();
    int clearTitles();
    int setMaxPrerenderedTitles(unsigned count);
    int getMaxPrerenderedTitles(unsigned* count);
    // Redraws the play-head frame on every view.
    int refreshVideo();
    int refreshAudio();
    int clearVideo();
    int closeAllFiles();
    int flushAvailableImages();

    // ---- Notification requests: 1 empty, 2 null target ----
    int addNormalizedPlayHeadLocationNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeNormalizedPlayHeadLocationNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeAllNormalizedPlayHeadLocationNotificationRequests();
    int addFrameIndexPlayHeadLocationNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeFrameIndexPlayHeadLocationNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeAllFrameIndexPlayHeadLocationNotificationRequests();
    int addPlaybackStoppedInternallyNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removePlaybackStoppedInternallyNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeAllPlaybackStoppedInternallyNotificationRequests();

    // ---- Outputs and controls ----
    // The lender's status when it lends nothing; held only when the engine took it. Removing
    // one that was never added answers 0 and lets nothing go.
    int addMediaPlayerVisualizer(std::shared_ptr<QBObjCMediaPlayerVisualizer> visualizer);
    int removeMediaPlayerVisualizer(const std::shared_ptr<QBObjCMediaPlayerVisualizer>& visualizer);
    int addPlayListUIControlOpenGL(std::shared_ptr<QBObjCMediaPlayerPlayListUIControlLender> control);
    int removePlayListUIControlOpenGL(const std::shared_ptr<QBObjCMediaPlayerPlayListUIControlLender>& control);
    // Null detaches. A refused change (13 while playing) keeps the previous output.
    int setMediaPlayerAudiblizer(std::shared_ptr<QBObjCMediaPlayerAudiblizer> audiblizer);
    const std::shared_ptr<QBObjCMediaPlayerAudiblizer>& audiblizer() const { return audiblizer_; }
    // Null detaches; 13 while playing (the previous playlist stays). The player holds the
    // playlist it shows until it is given another, so that whoever else held it may let go.
    int setPlayList(std::shared_ptr<QBObjCMediaPlayerPlayList> playList);

    // Drops the prepared picture of one title (named by its entry's identifier text).
    int clearTitle(const std::string& title);

    // The mean colour (0..1 per channel) of a side-by-side square of the play-head frame around
    // a normalized point: 2 for a point outside 0..1 or a null out, 5 without a playlist.
    int getNormalizedR(double* r, double* g, double* b, double x, double y, unsigned side, int renderType,
                       bool linearDecodeHint);
    // Gains that make the colour grey: 2 for a component outside 0..1 (NaN included) or a null
    // out; 5 when a component is 0 but not all are (no gain makes black grey).
    static int normalizedR(double r, double g, double b, double* wr, double* wg, double* wb);

    static int AcquireStatics();
    static int ReleaseStatics();

    // ---- Pictures: RGBA, or null on any failure ----
    // Only colour space 3 (RGBA) at bit depth 8 is asked for; anything else is refused before
    // the file or playlist is touched. A thumbnail has the size of the codec's own thumbnail
    // of that frame. A frame index past the end, or a location outside 0..1, gives null.
    static std::unique_ptr<QBObjCMediaPlayerImage> CreateThumbnailFromFile(const std::string& path, unsigned frame,
                                                                           unsigned width, unsigned height,
                                                                           int colorSpace, int bitDepth);
    // The same through the clip's codec user data; null without one.
    static std::unique_ptr<QBObjCMediaPlayerImage> CreateThumbnailFromFile(
        const std::string& path, unsigned frame, unsigned width, unsigned height, int colorSpace, int bitDepth,
        const QBObjCMediaPlayerImporterUserData* userData);
    static std::unique_ptr<QBObjCMediaPlayerImage> GetFrameFromPlayList(const QBObjCMediaPlayerPlayList* playList,
                                                                        unsigned frame, int colorSpace, int bitDepth,
                                                                        int renderType);
    static std::unique_ptr<QBObjCMediaPlayerImage> GetSubframeFromPlayList(const QBObjCMediaPlayerPlayList* playList,
                                                                           double location, int colorSpace,
                                                                           int bitDepth, int renderType);

private:
    std::shared_ptr<QBObjCMediaPlayerAudiblizer> audiblizer_;
    // Held while attached, by the wrapper each came from.
    std::map<const QBObjCMediaPlayerVisualizer*, std::shared_ptr<QBObjCMediaPlayerVisualizer>> visualizers_;
    std::map<const QBObjCMediaPlayerPlayListUIControlLender*, std::shared_ptr<QBObjCMediaPlayerPlayListUIControlLender>>
        controls_;
    std::shared_ptr<QBObjCMediaPlayerPlayList> playList_;
    std::unique_ptr<QBMediaPlayer> mediaPlayer_;
};
