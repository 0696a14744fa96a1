#pragma once
// Base of the editors of one visual item (a clip, a title, a solid colour) of the storyboard or
// of the edit bin. The editor's own playlist holds copies of the item's visual entry and its
// attached sound (the local copies) spanning the whole source, with the item's trim (widened
// by the halves of its transitions) as the playlist's points. Every change is written at once
// into the storyboard's own entries (the original entries) and the storyboard is flagged
// changed; only opacity, fit mode, master gain and the template restriction are mirrored into
// the local copies for the preview.
//
// Locks: the link mutex of the asset-editing base (the editing mutex) guards every operation;
// it is released around flagging the storyboard changed, whose notification reaches the
// application.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditing.h"

class QBMediaPlayerImage;

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual : public QBMediaPlayerPlayListAssetEditingStoryboard {
public:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual();
    ~QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual() override;

    bool IsValid() const override { return sourceVisualValid_; }

    // Builds the editor's playlist from the edited entry (required), its attached sound and
    // their neighbours (each optional, read only here); the frame size is the edited entry's. 2 for a null
    // editor or entry; 5 when the entry's grid cannot be read, the pair differs in length or
    // the pair's transitions disagree.
    static unsigned Init(QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual* editor, Visual* visualPrevious2,
                         Audible* audiblePrevious2, Visual* visualPrevious, Audible* audiblePrevious, Visual* edited,
                         Audible* attached, Visual* visualNext, Audible* audibleNext);
    static unsigned Init(QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual* editor, Visual* visualPrevious2,
                         Audible* audiblePrevious2, Visual* visualPrevious, Audible* audiblePrevious, Visual* edited,
                         Audible* attached, Visual* visualNext, Audible* audibleNext, unsigned width,
                         unsigned height);

    // ---- Writes: 4 when the item is a template source of a template-locked storyboard ----
    virtual unsigned SetOpacity(double opacity);
    virtual unsigned SetAutoFit(QBMediaPlayerPlayListEntryVisual::AutoFit mode);
    virtual unsigned AddRampedOpacityNodeValue(double position, double value);
    virtual unsigned SetRampedOpacityNodeValue(unsigned node, double value);
    virtual unsigned SetRampedOpacityNodeValue(unsigned node, double position, double value, bool keepOrder);
    virtual unsigned RemoveRampedOpacityNode(unsigned node);
    virtual unsigned ClearRampedOpacity();
    unsigned SetOpacityFadeDuration(double fadeIn, double fadeOut);
    unsigned ClearOpacityFade();
    virtual unsigned SetNormalizedMasterGain(double gain);
    virtual unsigned AddRampedGainNodeValue(double position, double gain);
    virtual unsigned SetRampedGainNodeValue(unsigned node, double gain);
    virtual unsigned SetRampedGainNodeValue(unsigned node, double position, double gain, bool keepOrder);
    virtual unsigned RemoveRampedGainNode(unsigned node);
    virtual unsigned ClearRampedGain();
    unsigned SetGainFadeDuration(double fadeIn, double fadeOut);
    unsigned ClearGainFade();
    // 4 on a template-locked storyboard.
    unsigned SetTemplateRestriction(TemplateRestriction restriction);

    // ---- Reads: 5 without the entry they read ----
    virtual unsigned GetVisualNumberOfStreams(unsigned* streams);
    virtual unsigned GetOpacity(double* opacity);
    virtual unsigned GetAutoFit(QBMediaPlayerPlayListEntryVisual::AutoFit* mode);
    virtual unsigned GetRampedOpacityNodeValue(unsigned node, double* position, double* value);
    virtual unsigned GetRampedOpacityNodeCount(unsigned* count);
    virtual unsigned GetRampedOpacityValue(double position, double* value);
    unsigned GetOpacityFadeDuration(double* fadeIn, double* fadeOut);
    unsigned GetOpacityFadeValue(unsigned rate, unsigned scale, double position, double* value);
    virtual unsigned GetNormalizedMasterGain(double* gain);
    virtual unsigned GetRampedGainNodeValue(unsigned node, double* position, double* gain);
    virtual unsigned GetRampedGainNodeCount(unsigned* count);
    virtual unsigned GetRampedGainValue(double position, double* gain);
    unsigned GetGainFadeDuration(double* fadeIn, double* fadeOut);
    unsigned GetGainFadeValue(unsigned rate, unsigned scale, double position, double* value);
    unsigned GetTemplateRestriction(TemplateRestriction* restriction);
    // The edited entry's points as text.
    unsigned GetPointIn(unsigned format, std::string* text) override;
    unsigned GetPointOut(unsigned format, std::string* text) override;
    // The play head as the source's own time code, whatever the format.
    unsigned GetPlayHeadLocation(unsigned format, std::string* text) override;
    virtual unsigned GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                  QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                                  QBMediaPlayerImage* image) = 0;

    // ---- Bookkeeping ----
    virtual bool IsEditingTemplateSource(bool lock);
    virtual bool EditingVisualEntry(QBMediaPlayerPlayListEntry* entry);
    virtual bool EditingAudibleEntry(QBMediaPlayerPlayListEntry* entry);
    // Hands the held entries of an editor without a storyboard back to the caller (4 with a
    // storyboard, 2 when the given entries are not the held ones).
    virtual unsigned ReleaseSourceBinAsset(Visual* visual, Audible* audible);

protected:
    void ForgetOriginal() override;
    QBMediaPlayerPlayListEntry* EditedPrimaryEntry() const override { return edited_; }
    // The editor playlist's own copies (visual and audible entry 0 of track 0), or null.
    Visual* LocalVisualCopy();
    Audible* LocalAudibleCopy();
    // Runs `apply` under the editing mutex after the receptiveness test (or, with
    // `templateLockOnly`, the template-lock test) and flags the storyboard changed on success.
    template <class Apply>
    unsigned Write(Apply apply, bool templateLockOnly = false);
    // Runs `read` on an entry under the editing mutex: 1 not valid, 2 null out-pointer, 5 no entry.
    template <class E, class Read>
    unsigned Read(E* QBMediaPlayerPlayListAssetEditingStoryboardSourceVisual::*entry, bool outGiven, Read read);
    // The time code of the first (`in`) or last frame of the edited item's cut.
    unsigned CutPointText(bool in, unsigned format, std::string* text);

    // The entries beside the edited one on its track and beside its sound on the sound's track,
    // looked up in the storyboard at each call (all null without one): the storyboard merges,
    // shortens and drops its gap fillers while the item is out, so none is kept.
    struct Neighbours {
        Visual* previous2 = nullptr;
        Visual* previous = nullptr;
        Visual* next = nullptr;
        Audible* audiblePrevious2 = nullptr;
        Audible* audiblePrevious = nullptr;
        Audible* audibleNext = nullptr;
    };
    // Called with the editing mutex held.
    Neighbours NeighboursOnStoryboard();

    Visual* edited_ = nullptr;
    Audible* attached_ = nullptr;

private:
    bool sourceVisualValid_ = false;
};
