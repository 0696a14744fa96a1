#pragma once
// What lies under a point of the timeline, and one member of its selection: a plain record,
// copied by value.

class QBMediaPlayerPlayListEntry;

struct QBMediaPlayerPlayListUIControlOpenGLPickable {
    enum ObjectType : unsigned {
        None = 0,
        PlayHead = 1,
        Entry = 2,
        Transition = 3,
        Track = 4,
        Background = 5,
    };
    // Sub-parts per object type.
    enum PlayHeadPart : unsigned { Knob = 1, Line = 2 };
    enum EntryPart : unsigned { Body = 0, LeftEdge = 1, RightEdge = 2, AudioIcon = 3, FXBadge = 4 };
    enum TransitionPart : unsigned { AddTransition = 1, ExistingTransition = 2 };
    enum TrackPart : unsigned { AudibleTrack = 1, VisualTrack = 2 };

    QBMediaPlayerPlayListEntry* entry = nullptr;  // borrowed; a transition's front entry
    ObjectType objectType = None;
    unsigned subPart = 0;
    unsigned trackIndex = 0;
    unsigned x = 0;  // unscrolled x of the object's cell
    unsigned width = 0;
    unsigned durationFrames = 0;
    double frontFraction = 0.0;  // of the front entry that a transition covers
    double backFraction = 0.0;   // of the back entry
};
