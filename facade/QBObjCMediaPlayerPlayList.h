#pragma once
// The application's handle on one engine playlist of any class, and the root of every playlist
// wrapper. The wrapper owns what it holds: it takes a playlist over once, lends it, and deletes
// it when the wrapper goes. Facade statuses are signed: 1 empty, 2 bad argument, 8 already
// holding a playlist; every other status is the engine's own.
//
// Notification requests build a callback record of the kind on the target, which the playlist
// copies (and so holds the target counted) until the request is removed. A target that lacks
// the kind's delegate interface is stored but never called.

#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/media/GlobalCallerCallType.h"
#include "engine/playlist/QBMediaPlayerPlayListEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QBMediaPlayerPlayList;

class QBObjCMediaPlayerPlayList {
public:
    // Empty until a playlist is handed over.
    QBObjCMediaPlayerPlayList() = default;
    virtual ~QBObjCMediaPlayerPlayList();
    QBObjCMediaPlayerPlayList(const QBObjCMediaPlayerPlayList&) = delete;
    QBObjCMediaPlayerPlayList& operator=(const QBObjCMediaPlayerPlayList&) = delete;

    // Takes the playlist over and clears the caller's pointer. 8 when the wrapper already holds
    // one and 2 for a null pointer or playlist; the caller then keeps its playlist.
    // Virtual, like the play-head setters: an editor may build its own state around them.
    virtual int setCPPObject(QBMediaPlayerPlayList** playList);
    // Lends the playlist, which stays the wrapper's: 1 when empty, 2 for a null out-pointer.
    int getCPPObject(QBMediaPlayerPlayList** playList) const;

    // ---- Forwarders: 1 when empty, else the playlist's status ----
    int getNumVisualTracks(unsigned* count);
    int getNumAudibleTracks(unsigned* count);
    int getPlayListTrackVisualNumEntries(unsigned track, unsigned* count);
    int getPlayListTrackAudibleNumEntries(unsigned track, unsigned* count);
    int parsePlayListTrackType(int trackType, int trackIndex);
    int setFrameIndexPointIn(unsigned frame);
    int getFrameIndexPointIn(unsigned* frame);
    int setFrameIndexPointOut(unsigned frame);
    int getFrameIndexPointOut(unsigned* frame);
    int setNormalizedPointIn(double point);
    int getNormalizedPointIn(double* point);
    int setNormalizedPointOut(double point);
    int getNormalizedPointOut(double* point);
    // Without notifying unless asked.
    virtual int setFrameIndexPlayHeadLocation(unsigned frame, bool notifyingCallbacks = false);
    int getFrameIndexPlayHeadLocation(unsigned* frame);
    virtual int setNormalizedPlayHeadLocation(double location, bool notifyingCallbacks = false);
    int getNormalizedPlayHeadLocation(double* location);
    // Components 0..1; the playlist keeps its background opaque.
    int setBackgroundColor(double r, double g, double b, double a);
    int getBackgroundColor(double* r, double* g, double* b, double* a);
    int getTotalNumPlayableFrames(unsigned* frames);
    int getFrameWidthAndHeight(unsigned* width, unsigned* height);
    int getPixelAspectRatio(double* ratio);
    int getPlayRateAndPlayScale(unsigned* rate, unsigned* scale);
    int getAudioSampleRate(unsigned* rate);
    int getNumberOfVideoStreams(unsigned* streams);
    int debugOutput();
    int removeAllNormalizedPlayHeadLocationNotificationRequests();
    int removeAllFrameIndexPlayHeadLocationNotificationRequests();
    int removeAllPlayListPropertiesChangedNotificationRequest();
    int clearFileNameQueryCallback();
    int clearFontPropertiesQueryCallback();

    // ---- One entry where it stands, read only: 1 empty; 2 a null out, or no entry at `index`
    // of `track` ----
    int getHighestVisualTrackIndex(unsigned* index);
    int getHighestAudibleTrackIndex(unsigned* index);
    // A place the system keeps on the track until the user fills it.
    int getVisualEntryIsSystemOwnedPlaceholder(unsigned track, unsigned index, bool* placeholder);
    int getPlayListEntryVisualType(unsigned track, unsigned index, QBMediaPlayerPlayListEntry::Type* type);
    int getPlayListEntryAudibleType(unsigned track, unsigned index, QBMediaPlayerPlayListEntry::Type* type);
    int getPlayListEntryVisualHasTransition(unsigned track, unsigned index, bool* transition);
    // The file of a video, clip-sound or music entry; empty for every other kind.
    int getPlayListEntryVisualFileName(unsigned track, unsigned index, std::string* name);
    int getPlayListEntryAudibleFileName(unsigned track, unsigned index, std::string* name);
    // A video entry's codec metadata; empty for other kinds and for a video that has none.
    int getPlayListEntryVisualImporterUserData(unsigned track, unsigned index, std::vector<std::uint8_t>* bytes);

    // ---- Notification requests: 1 empty, 2 null target ----
    int addNormalizedPlayHeadLocationNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeNormalizedPlayHeadLocationNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int addFrameIndexPlayHeadLocationNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeFrameIndexPlayHeadLocationNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int addPlayListPropertiesChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removePlayListPropertiesChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);

    // ---- Queries ----
    // The playlist type (2 storyboard, 10 video source, ...); 0 when empty.
    virtual unsigned getType();
    bool isValid();
    // True when empty, or when the playlist holds only placeholders.
    bool isEmpty();
    // Every diagnostic dump of the playlist to standard output; 0 whatever the dumps answer.
    int fullDump();
    // The playlist as a new serialization tree; null when empty or when it cannot be written.
    std::unique_ptr<QBObjCMediaPlayerSerializationObject> serialize();

    // ---- Binding accessors: 0 when empty or unreadable; setters drop the status ----
    unsigned _type() { return getType(); }
    unsigned _numVisualTracks();
    unsigned _numAudibleTracks();
    double _normalizedPointIn();
    void set_normalizedPointIn(double point);
    double _normalizedPointOut();
    void set_normalizedPointOut(double point);
    unsigned _frameIndexPlayHeadLocation();
    void set_frameIndexPlayHeadLocation(unsigned frame);
    double _normalizedPlayHeadLocation();
    void set_normalizedPlayHeadLocation(double location);
    // One component each. The setters write all four back, and only when all four could be
    // read: a failed read never paints the background black.
    double _backgroundColorR();
    double _backgroundColorG();
    double _backgroundColorB();
    double _backgroundColorA();
    void set_backgroundColorR(double value);
    void set_backgroundColorG(double value);
    void set_backgroundColorB(double value);
    void set_backgroundColorA(double value);
    unsigned _totalNumPlayableFrames();
    unsigned _frameWidth();
    unsigned _frameHeight();
    double _pixelAspectRatio();
    unsigned _playRate();
    unsigned _playScale();
    unsigned _numberOfVideoStreams();

protected:
    // Writes one background component over the stored colour.
    void setBackgroundComponent(int index, double value);
    double backgroundComponent(int index);

    QBMediaPlayerPlayList* playList_ = nullptr;
};
