#pragma once
// What an entry and the playlist hand to the timeline control for one item it draws; handed back
// after drawing so that the entry can take its thumbnail back.

#include <string>
#include <vector>

class QBMediaPlayerImage;
class QBMediaPlayerPlayListEntry;
class QBMediaPlayerPlayListEntryVisual;

struct QBMediaPlayerPlayListEntryVisualizationAsset {
    QBMediaPlayerPlayListEntry* entry = nullptr;              // not owned
    QBMediaPlayerPlayListEntryVisual* previousEntry = nullptr;  // not owned
    unsigned kind = 0;
    std::string caption;
    QBMediaPlayerImage* thumbnail = nullptr;  // owned while held
    unsigned playableFrames = 0;
    float frameRate = 0.0f;
    unsigned numberOfStreams = 1;
    bool hasAttachedAudio = false;
    bool attachedAudioMuted = false;
    bool speedChanged = false;
    bool notAPlaceholder = true;
    bool transitionIn = false;
    double frontShare = 0.0;
    double backShare = 0.0;
    bool templateLocked = false;
    unsigned templateRestriction = 0;
    bool hasCorrections = false;
    // Keyframes of the corrections, as fractions of the played span (a video's).
    std::vector<double> keyframeLocations;
    // Where the playlist found the entry (kind 1 visual, 2 audible, 0 not from a playlist), so
    // that handing the asset back need not search every track.
    unsigned foundKind = 0, foundTrack = 0, foundIndex = 0;

    QBMediaPlayerPlayListEntryVisualizationAsset() = default;
    QBMediaPlayerPlayListEntryVisualizationAsset(const QBMediaPlayerPlayListEntryVisualizationAsset&) = delete;
    QBMediaPlayerPlayListEntryVisualizationAsset& operator=(const QBMediaPlayerPlayListEntryVisualizationAsset&) = delete;
    ~QBMediaPlayerPlayListEntryVisualizationAsset() { Clear(); }
    // Resets everything but the frame rate; deletes a held thumbnail.
    void Clear();
};
