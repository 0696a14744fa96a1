#pragma once
// Editors of one audible item (music, silence) of the storyboard or the edit bin. The editor's
// playlist holds a copy of the item's entry (the local copy) playing its whole source, with the
// item's part (widened by the halves of its transitions) as the playlist's points. Changes are
// written into the item's own entry (the original entry) and flag the storyboard changed.
//
// Locks: every operation holds the editing mutex (the asset-editing link mutex) and releases it
// around flagging the storyboard, which may call back into the editor.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditing.h"

#include <string>

class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible : public QBMediaPlayerPlayListAssetEditingStoryboard {
public:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible();
    bool IsValid() const override { return sourceAudibleValid_; }

    // ---- The item's gain, fades and template restriction (5 without the original entry) ----
    virtual unsigned SetNormalizedMasterGain(double gain);
    virtual unsigned GetNormalizedMasterGain(double* gain);
    virtual unsigned AddRampedGainNodeValue(double position, double gain);
    virtual unsigned SetRampedGainNodeValue(unsigned node, double gain);
    virtual unsigned SetRampedGainNodeValue(unsigned node, double position, double gain, bool keepOrder);
    virtual unsigned GetRampedGainNodeValue(unsigned node, double* position, double* gain);
    virtual unsigned RemoveRampedGainNode(unsigned node);
    virtual unsigned GetRampedGainNodeCount(unsigned* count);
    virtual unsigned GetRampedGainValue(double position, double* gain);
    virtual unsigned ClearRampedGain();
    unsigned SetFadeDuration(double fadeIn, double fadeOut);
    unsigned GetFadeDuration(double* fadeIn, double* fadeOut);
    unsigned GetFadeValue(unsigned rate, unsigned scale, double position, double* value);
    unsigned ClearFade();
    // 4 on a template-locked storyboard.
    unsigned SetTemplateRestriction(TemplateRestriction restriction);
    unsigned GetTemplateRestriction(TemplateRestriction* restriction);
    unsigned GetPointIn(unsigned format, std::string* text) override;
    unsigned GetPointOut(unsigned format, std::string* text) override;

    // ---- Bookkeeping ----
    virtual bool IsEditingTemplateSource(bool lock);
    // Lets an editor without a storyboard give up its entry (4 with one, 2 for another entry).
    virtual unsigned ReleaseSourceBinAsset(Audible* entry);
    // Moves the storyboard's play head to the moment the editor shows, within the item.
    unsigned NotifyOrgPlayListOfPlayHeadLocation() override;

protected:
    void ForgetOriginal() override;
    QBMediaPlayerPlayListEntry* EditedPrimaryEntry() const override { return originalEntry_; }
    // Builds the editor's playlist on the given frame size and grid from the original entry
    // (required) and the entry before it on its track (optional, read only here).
    static unsigned InitAudible(QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible* editor, Audible* previous,
                                Audible* original, unsigned width, unsigned height, unsigned rate, unsigned scale);
    Audible* LocalCopy();
    template <class Op>
    unsigned Write(Op op);
    template <class Op>
    unsigned Read(bool outGiven, Op op);

    // The entry before the item on its track, looked up in the storyboard at each call (null
    // without one): the storyboard merges and drops its gap fillers while the item is out.
    // Called with the editing mutex held.
    Audible* PreviousOnStoryboard();

    Audible* originalEntry_ = nullptr;
    std::string originalGUID_;

private:
    bool sourceAudibleValid_ = false;
};

// Items cut from a source of fixed length (audio files): trims, by frame, by position or at
// the play head, and sliding the trim along the source.
class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible {
public:
    static constexpr unsigned TemplateLocked = 40;

    QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength();
    bool IsValid() const override { return fixedLengthValid_; }
    static unsigned Init(QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength* editor, Audible* previous,
                         Audible* original, unsigned width, unsigned height, unsigned rate, unsigned scale);

    virtual unsigned SetPlayListFrameIndexPointIn(unsigned frame, bool clamp);
    virtual unsigned GetPlayListFrameIndexPointIn(unsigned* frame);
    virtual unsigned SetPlayListFrameIndexPointOut(unsigned frame, bool clamp);
    virtual unsigned GetPlayListFrameIndexPointOut(unsigned* frame);
    virtual unsigned TransposeFrameIndexTerminalPoints(unsigned frame, bool clamp);
    using QBMediaPlayerPlayList::SetNormalizedPointIn;
    using QBMediaPlayerPlayList::SetNormalizedPointOut;
    // On the storyboard the item is retrimmed there by whole frames.
    virtual unsigned SetNormalizedPointIn(double p, bool clamp);
    virtual unsigned SetNormalizedPointOut(double p, bool clamp);
    virtual unsigned TransposeNormalizedTerminalPoints(double p, bool clamp);
    virtual unsigned SetPointInToCurrentPlayHeadLocation();
    virtual unsigned SetPointOutToCurrentPlayHeadLocation();
    virtual unsigned GetTotalNumPlayListFrames(unsigned format, std::string* text);
    virtual unsigned GetNumPlayablePlayListFrames(unsigned format, std::string* text);
    virtual Audible* GetOrgAudible() { return originalEntry_; }
    virtual std::string GetOrgAudibleGUID() { return originalGUID_; }

private:
    unsigned SetPoint(bool in, double p);
    unsigned FrameToNormalized(unsigned frame, double* p);
    unsigned NormalizedToFrame(bool in, unsigned* frame);

    bool fixedLengthValid_ = false;
};
