#pragma once
// The editors of an audible item of free length: the variable-length audible editor, whose
// sample rate and duration (in frames or seconds) can be changed, and the storyboard's silence
// editor (playlist type 16). A duration change of an item that transitions overlap keeps those
// transitions where they are in time: the item's points move to the middle of each transition
// and the transitions' positions are set so that each keeps its length in frames.
//
// Locks: the editing mutex, then the previous entry's transition lock, then the original
// entry's, while the transitions are read and written.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"

#include <string>

class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible {
public:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength();
    bool IsValid() const override { return variableLengthValid_; }

    // 2 for a null editor or entry; else as the audible base builds the editor.
    static unsigned Init(QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength* editor,
                         QBMediaPlayerPlayListEntryAudible* previous, QBMediaPlayerPlayListEntryAudible* original,
                         unsigned width, unsigned height, unsigned rate, unsigned scale);

    // The original entry's sample rate (not locked); 5 without it.
    unsigned GetAudioSampleRate(unsigned* rate) override;
    // Changes the sample rate of the item and of the editor's copy (0 is refused with 2); the
    // storyboard is parsed and flagged changed. 40 for a restricted item of a template-locked
    // storyboard; 5 without a variable-length entry.
    virtual unsigned SetAudioSampleRate(unsigned rate);
    // The item's length in frames of the editor's grid. With transitions on the storyboard, a
    // length shorter than they take is refused with 2, or raised to the least allowed with
    // `clamp`; 0 frames is always refused.
    virtual unsigned SetAudioDurationPlayListFrames(unsigned frames, bool clamp);
    virtual unsigned GetAudioDurationPlayListFrames(unsigned* frames);
    // Seconds become whole frames, rounded up; 2 for a length that is not above 0.
    virtual unsigned SetAudioDurationSeconds(double seconds, bool clamp);
    virtual unsigned GetAudioDurationSeconds(double* seconds);
    // The editor's whole length as text.
    virtual unsigned GetAudioDuration(unsigned format, std::string* text);

private:
    bool variableLengthValid_ = false;
};

class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength {
public:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground();
    // The editor of a storyboard silence item and the entry before it (optional); null for a
    // null entry or when the editor cannot be built. The caller owns the result.
    static QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground* Create(
        QBMediaPlayerPlayListEntryAudible* previous, QBMediaPlayerPlayListEntryAudible* entry, unsigned width,
        unsigned height, unsigned rate, unsigned scale);

    unsigned GetType() const override { return PlayListAssetEditingSilenceAgainstBackground; }
    bool IsValid() const override { return silenceValid_; }

private:
    bool silenceValid_ = false;
};
