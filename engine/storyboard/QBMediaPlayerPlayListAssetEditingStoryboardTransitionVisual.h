#pragma once
// The editor of a storyboard-style transition on the storyboard track (type 17). Its own small
// playlist previews the transition alone: copies of the pair that carries it (the front pair)
// and of the pair it leads into (the next pair). Duration, visual and audible kinds and the
// audible control point are edited in the storyboard itself; after each change the storyboard's
// entries are reflected into the preview copies and the storyboard is flagged changed.
//
// Only the front pair is kept: the entries either side are looked up in the storyboard at each
// call, since the storyboard may merge or drop its gap fillers while the item is out.
//
// Locks: the link mutex, then the transition locks of the front visual, front audible,
// previous visual, previous audible, next visual and next audible in that order; the link
// mutex is released around flagging the storyboard changed.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditing.h"

#include <atomic>
#include <string>

class QBMediaPlayerPlayListEntryTransitionVisual;
class QBMediaPlayerPlayListEntryTransitionAudible;

class QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual : public QBMediaPlayerPlayListAssetEditingStoryboard {
public:
    static constexpr unsigned TemplateLocked = 40;

    QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual();
    // Null unless the front pair carries the transition and the next pair exists, each pair is
    // attached, the previous pair is whole or absent and the storyboard's properties read.
    static QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual* Create(
        QBMediaPlayerPlayListExtractable* original, Visual* visualPrevious, Audible* audiblePrevious,
        Visual* frontVisual, Audible* frontAudible, Visual* nextVisual, Audible* nextAudible);

    unsigned GetType() const override { return 17; }
    bool IsValid() const override { return transitionValid_; }

    // ---- Duration ----
    virtual unsigned SetDuration(double seconds, bool clamp);
    virtual unsigned GetDuration(double* seconds);
    virtual unsigned GetMaximumDuration(double* seconds);
    // Shares `frames` between the front entry (the lower half) and the next; `keepAssociations`
    // keeps the secondary tracks' items in place and corrects the rounding of the shares once;
    // `clamp` limits a duration beyond the room to the room.
    virtual unsigned SetDuration(unsigned frames, bool keepAssociations, bool clamp);
    virtual unsigned GetDuration(unsigned* frames);
    // Time code; the same text for formats 1 to 4.
    virtual unsigned GetDuration(unsigned format, std::string* text);
    virtual unsigned GetMaximumDuration(unsigned* frames);
    virtual unsigned SetDurationToCurrentPlayHeadLocation();

    // ---- Kinds and control points (visual: 1 dissolve; audible: 1 dissolve, 2 J/L split, 3 overlap) ----
    virtual unsigned SetTransitionVisualType(unsigned type);
    virtual unsigned GetTransitionVisualType(unsigned* type);
    virtual unsigned SetTransitionAudibleType(unsigned type);
    virtual unsigned GetTransitionAudibleType(unsigned* type);
    virtual unsigned GetTransitionVisualNumControlPoints(unsigned* count);
    virtual unsigned GetTransitionAudibleNumControlPoints(unsigned* count);
    virtual unsigned SetTransitionVisualControlPointNormalizedPosition(unsigned index, double position);
    virtual unsigned GetTransitionVisualControlPointNormalizedPosition(unsigned index, double* position);
    virtual unsigned SetTransitionAudibleControlPointNormalizedPosition(unsigned index, double position);
    virtual unsigned GetTransitionAudibleControlPointNormalizedPosition(unsigned index, double* position);

    // The front entries' transitions, only between the lock calls (null otherwise or without
    // one). While a lock is held the storyboard's play head must not be moved on that thread:
    // following it takes the same transition lock again.
    virtual QBMediaPlayerPlayListEntryTransitionVisual* TransitionVisual();
    virtual QBMediaPlayerPlayListEntryTransitionAudible* TransitionAudible();
    virtual unsigned LockTransitionVisual();
    virtual unsigned UnlockTransitionVisual();
    virtual unsigned LockTransitionAudible();
    virtual unsigned UnlockTransitionAudible();

    // Puts the storyboard's transition into the preview: alone, or with the next entry's spare
    // frames after it (the room the duration may grow into).
    virtual unsigned ReflectOrgEntriesTransitionOnly();
    virtual unsigned ReflectOrgEntriesTransitionAndAvailableFramesOfTrailingEntry();

    unsigned NotifyOrgPlayListOfPlayHeadLocation() override;
    // The transition spans [0, duration ÷ maximum] of the preview.
    unsigned SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double p) override;
    unsigned GetOriginalPrimaryEntry(PrimaryEntry* primary) override;

protected:
    void ForgetOriginal() override;
    QBMediaPlayerPlayListEntry* EditedPrimaryEntry() const override { return frontVisual_; }

private:
    struct Around {
        Visual* previousVisual = nullptr;
        Audible* previousAudible = nullptr;
        Visual* nextVisual = nullptr;
        Audible* nextAudible = nullptr;
    };
    // Called with the link mutex held.
    Around Neighbours();
    Visual* PreviewVisual(unsigned index);
    Audible* PreviewAudible(unsigned index);
    unsigned SetDurationIn(unsigned frames, bool keepAssociations, bool clamp, bool correct);
    unsigned Reflect(bool withSpare);
    // The length on the storyboard's grid as the shares of its two clips hold it, in frames not
    // yet whole, and that grid.
    unsigned StoredLength(double* frames, unsigned* rate, unsigned* scale);

    Visual* frontVisual_ = nullptr;
    Audible* frontAudible_ = nullptr;
    // The same two, for the lock calls: read without the link mutex, because a caller takes the
    // second lock while holding the first entry's, and the editor takes the link mutex before
    // entry locks everywhere else.
    std::atomic<Visual*> lockableVisual_{nullptr};
    std::atomic<Audible*> lockableAudible_{nullptr};
    std::string frontVisualGUID_, frontAudibleGUID_;
    // The entries whose transition locks the caller holds through the lock calls.
    Visual* lockedVisual_ = nullptr;
    Audible* lockedAudible_ = nullptr;
    bool transitionValid_ = false;
};
