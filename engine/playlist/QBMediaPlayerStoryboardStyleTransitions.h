#pragma once
// The arithmetic of storyboard-style transitions: a visual dissolve on a clip and an audible
// dissolve on its attached sound, with one region centred on the cut to the next pair. The front
// pair's effective point out moves earlier by half the region and the back pair's effective
// point in later by half; the user's trim points stay, so the transition can be resized and
// removed and the clips come back to their cut.
//
// The playlist finds the entries around a cut under its track-map locks (visual, then audible)
// and calls these with the locks held; each operation takes the entries' transition locks
// itself, a visual entry's before its attached audible entry's, and re-parsing is the caller's.
// Every operation checks all values before it changes anything, so a refusal leaves every entry
// and transition as it was.

#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"

struct QBMediaPlayerStoryboardStyleCut {
    QBMediaPlayerPlayListEntryVisual* previous = nullptr;          // P, may be null
    QBMediaPlayerPlayListEntryVisual* front = nullptr;             // V
    QBMediaPlayerPlayListEntryVisual* back = nullptr;              // V'
    QBMediaPlayerPlayListEntryAudible* previousAudible = nullptr;  // PA, may be null
    QBMediaPlayerPlayListEntryAudible* frontAudible = nullptr;     // A, attached to V
    QBMediaPlayerPlayListEntryAudible* backAudible = nullptr;      // A'
    unsigned playRate = 0, playScale = 0;                          // the playlist's grid
};

struct QBMediaPlayerStoryboardStyleTransitions {
    // Adds the default one-second transitions (shortened to the room left less one frame):
    // 4 when V or A holds a transition already, 5 when less than a frame of room is left or
    // V' or A' is missing.
    static unsigned AddDefault(const QBMediaPlayerStoryboardStyleCut& cut);
    // Whether there is room for the default transition (true when one is there already).
    static bool SpaceAvailable(const QBMediaPlayerStoryboardStyleCut& cut);
    // The room of an existing transition in playlist frames; 5 when V holds none.
    static unsigned SpaceAvailableFrames(const QBMediaPlayerStoryboardStyleCut& cut, unsigned* frames);
    // Gives the existing transition a length of `frames` playlist frames: 2 for 0 frames, for 1
    // without `clamp`, or for more than the room without `clamp`; 5 when V holds no transition.
    static unsigned SetDuration(const QBMediaPlayerStoryboardStyleCut& cut, unsigned frames, bool clamp);
    // Removes the transitions and gives each side back its share of the region; 0 and nothing
    // changes when neither V nor A holds one.
    static unsigned Remove(const QBMediaPlayerStoryboardStyleCut& cut);
};
