#pragma once
// Editor base of visual items cut from a source of fixed length (video clips). The editor's
// playlist spans the whole source; its points are the clip's raw trim. Trims are written into
// the storyboard's entries at once together with the positions of the transitions on both
// sides, so that the transitions keep their length while the trim changes; the storyboard's
// play head is kept on the frame the editor shows.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual.h"

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual {
public:
    // Answered while the item comes from a template-locked storyboard and may not be trimmed.
    static constexpr unsigned TemplateLocked = 40;

    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength();
    bool IsValid() const override { return fixedLengthValid_; }

    // ---- Trims; `clamp` moves an out-of-range point to the nearest allowed one instead of 2 ----
    using QBMediaPlayerPlayList::SetFrameIndexPointIn;
    using QBMediaPlayerPlayList::SetFrameIndexPointOut;
    using QBMediaPlayerPlayList::SetNormalizedPointIn;
    using QBMediaPlayerPlayList::SetNormalizedPointOut;
    virtual unsigned SetFrameIndexPointIn(unsigned frame, bool clamp);
    virtual unsigned SetFrameIndexPointOut(unsigned frame, bool clamp);
    virtual unsigned TransposeFrameIndexTerminalPoints(unsigned frame, bool clamp);
    virtual unsigned SetNormalizedPointIn(double p, bool clamp);
    virtual unsigned SetNormalizedPointOut(double p, bool clamp);
    // Slides the trim so that its point in lands on `p`, keeping its length.
    virtual unsigned TransposeNormalizedTerminalPoints(double p, bool clamp);
    // Moves the source window of a template-locked clip along its source (4 when not locked).
    virtual unsigned TransposeTemplateLockedNormalizedTerminalPoints(double shift);
    // The part of the source the window covers (4 when not template-locked).
    virtual unsigned GetExtentOfNormedSourceCoverageOfLiveArea(double* low, double* high);
    virtual unsigned SetPointInToCurrentPlayHeadLocation();
    virtual unsigned SetPointOutToCurrentPlayHeadLocation();
    // The whole source and the trimmed part, as text.
    virtual unsigned GetTotalNumPlayListFrames(unsigned format, std::string* text);
    virtual unsigned GetNumPlayablePlayListFrames(unsigned format, std::string* text);

    // Moves the storyboard's play head to the frame the editor shows.
    unsigned NotifyOrgPlayListOfPlayHeadLocation() override;
    // Follows the storyboard's play head, and remembers where it put the editor's.
    unsigned SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double p) override;

private:
    unsigned FrameToNormalized(unsigned frame, double* p);
    // The shared steps after a trim: re-parse the editor, the storyboard, restore associations,
    // move the storyboard's play head. `status` is the trim's own.
    unsigned FinishTrim(std::unique_lock<EditingMutex>& held, unsigned status, bool snapshot, bool flag);
    unsigned TakeSnapshot(bool* taken);
    // What a trim reads under the transition locks: the edited entry's raw points and its own
    // (effective) points, the transitions out of the pair and into it, the lengths they cover, and
    // the part of each that the clip hides behind its cut (half of it, or for an odd dissolve the
    // larger or the smaller half, which a trim keeps).
    struct TrimGeometry {
        double i = 0, o = 1, a = 0, b = 1, tOut = 0, tIn = 0, hOut = 0, hIn = 0;
        QBMediaPlayerPlayListEntryTransitionVisual *out = nullptr, *in = nullptr;
        QBMediaPlayerPlayListEntryTransitionAudible *outA = nullptr, *inA = nullptr;
    };
    TrimGeometry ReadTrimGeometry(const Neighbours& around);
    // Shortens the dissolves at the clip's ends, or takes them off, where they leave no room for a
    // trim to `p` (the point in when `in`); the storyboard parses the change.
    unsigned FitTransitionsToTrim(double p, bool in);
    unsigned StoryboardShownSourceFrame(unsigned* frame);
    // The source frame the player shows at the play head, as In and Out take it.
    unsigned PlayHeadPoint(double* point);

    // The storyboard's play-head frame that last placed the editor's, and the location it gave;
    // guarded by the editing mutex.
    struct Followed {
        bool set = false;
        unsigned head = 0;
        double location = 0.0;
    } followed_;
    bool fixedLengthValid_ = false;
};
