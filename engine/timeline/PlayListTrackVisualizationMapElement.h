#pragma once
// The timeline's layout: every storyboard-track entry gets a cell of the same width whatever its
// length, and the title and music tracks are placed against that uneven scale, frame by frame
// through the cells and at a constant number of frames per pixel beyond them. Plain data and
// arithmetic only; the control fills it from its playlist and reads it while drawing and picking.

#include <map>
#include <vector>

// One laid-out entry. x is the unscrolled x of its left edge (right of the header tray).
struct PlayListTrackVisualizationMapElement {
    unsigned x = 0;
    unsigned width = 0;
    unsigned startFrame = 0;
    unsigned durationFrames = 0;
    unsigned entryIndex = 0;
    bool systemOwnedPlaceholder = false;
};

class PlayListTrackVisualizationLayout {
public:
    using Element = PlayListTrackVisualizationMapElement;
    // x → elements starting there, in entry order.
    using TrackMap = std::map<unsigned, std::vector<Element>>;

    // Keys of `tracks`.
    static constexpr unsigned kVideoTrack = 0, kTitleTrack0 = 1, kTitleTrack1 = 2, kAudioTrack0 = 3,
                              kAudioTrack1 = 4;

    std::map<unsigned, TrackMap> tracks;
    std::map<unsigned, Element> videoByStartFrame;
    float framesPerPixel = 1.0f;
    float fullWidth = 0.0f;
    float fullHeight = 0.0f;

    // Empties both maps; frames per pixel back to 1 and the width to 0 (the height stays).
    void Clear();

    // The non-negative rounding every size and position goes through: +0.5, cut; below 0 gives 0.
    static unsigned Round(double v);

    // Adds a storyboard-track cell; false when another cell starts on the same frame.
    bool AddVideoElement(const Element& e);
    void AddSecondaryElement(unsigned trackKey, const Element& e);

    // x and width of a title or music entry. `visibleWidth` is the view width less the tray;
    // it is only needed where the scale is linear and frames per pixel is 0 (no cells): there,
    // a view not wider than the tray gives 4 and an unreadable one (`haveView` false) 5.
    unsigned SecondaryEntryDisplayProperties(unsigned start, unsigned duration, bool haveView, long long visibleWidth,
                                             unsigned* x, unsigned* width) const;

    // The greatest right edge over the tracks (the last element of each track's greatest key).
    void ComputeFullWidth();

    // Frame under an unscrolled x; 2 (and frame 0) for x < 0.
    unsigned UnscrolledXToFrame(float x, unsigned* frame) const;
    // Unscrolled x of a frame, not rounded (the conversions of the drawing and of the mouse).
    double FrameToUnscrolledX(unsigned frame) const;
    // Unscrolled x of the play head at `frame`, rounded.
    unsigned PlayHeadX(unsigned frame) const;

    // The first key of `track` whose elements may reach into [scrollX, ...): the start of the
    // drawing traversal; end() when nothing is visible.
    TrackMap::const_iterator FirstVisible(const TrackMap& track, int scrollX) const;
};
