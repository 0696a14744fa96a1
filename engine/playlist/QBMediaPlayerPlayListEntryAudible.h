#pragma once
// What every entry of an audible track adds to the entry base: the audio's sample rate and
// length in samples, the video grid the audio is counted against in frames, master gain, mute,
// a gain ramp, fades, and the audible transition that leads out of it. Two length kinds derive
// from it: a fixed-length source (file-based audio) and a variable-length source (silence).
// The base's transition lock guards `transition_`.

#include "engine/foundation/QBMediaPlayerNormalizedRamp.h"
#include "engine/playlist/QBMediaPlayerPlayListEntry.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"

#include <atomic>
#include <cstdint>
#include <string>

class QBMediaPlayerPlayListEntryAudible : public QBMediaPlayerPlayListEntry {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryAudible";

    QBMediaPlayerPlayListEntryAudible();
    QBMediaPlayerPlayListEntryAudible(const QBMediaPlayerPlayListEntryAudible& other);
    QBMediaPlayerPlayListEntryAudible& operator=(const QBMediaPlayerPlayListEntryAudible& other);
    bool operator==(const QBMediaPlayerPlayListEntryAudible& other) const;
    ~QBMediaPlayerPlayListEntryAudible() override;

    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    // ---- Grid and lengths ----
    unsigned GetAudioSampleRate(unsigned* rate);
    unsigned GetAudioDuration(unsigned* samples);
    unsigned GetVideoFrameRateAndScale(unsigned* rate, unsigned* scale);
    unsigned GetOriginalNumPlayListFramesReal(double* frames);
    unsigned GetOriginalNumPlayListFrames(unsigned* frames);
    unsigned OverrideOriginalNumPlayListFrames(unsigned frames);
    unsigned GetTotalNumPlayListFrames(unsigned rate, unsigned scale, unsigned* frames);
    unsigned GetNumPlayablePlayListFrames(unsigned rate, unsigned scale, unsigned* frames);
    // The scale of the points at the grid (rate, scale): see the speed ramp's GetWindowScale.
    unsigned GetWindowScale(unsigned rate, unsigned scale, double* frames, double* halfSourceFrame);
    unsigned GetPlayListTrimPoints(unsigned* in, unsigned* out);
    unsigned GetPlayListTrimPoints(unsigned rate, unsigned scale, unsigned* in, unsigned* out);
    // Time-code texts of the lengths and points; `format` 1 to 4 (all give the same text). The
    // two-argument forms count at the entry's own video grid.
    unsigned GetTotalNumPlayListFrames(unsigned format, std::string* text);
    unsigned GetTotalNumPlayListFrames(unsigned rate, unsigned scale, unsigned format, std::string* text);
    unsigned GetNumPlayablePlayListFrames(unsigned format, std::string* text);
    unsigned GetNumPlayablePlayListFrames(unsigned rate, unsigned scale, unsigned format, std::string* text);
    virtual unsigned GetPointIn(unsigned format, std::string* text);
    virtual unsigned GetPointIn(unsigned rate, unsigned scale, unsigned format, std::string* text);
    virtual unsigned GetPointOut(unsigned format, std::string* text);
    // A rate or scale of 0 counts at 1001/30000.
    virtual unsigned GetPointOut(unsigned rate, unsigned scale, unsigned format, std::string* text);

    // ---- Points at the own grid ----
    unsigned SetFrameIndexPointIn(unsigned frame) override;
    unsigned GetFrameIndexPointIn(unsigned* frame) override;
    unsigned SetFrameIndexPointOut(unsigned frame) override;
    unsigned GetFrameIndexPointOut(unsigned* frame) override;

    // ---- Gain, fades and mute ----
    virtual unsigned SetNormalizedMasterGain(double gain);
    virtual unsigned GetNormalizedMasterGain(double* gain);
    virtual unsigned SetMuted(bool muted);
    virtual bool IsMuted();
    unsigned AddRampedGainNodeValue(double position, double gain);
    unsigned SetRampedGainNodeValue(unsigned node, double gain);
    unsigned SetRampedGainNodeValue(unsigned node, double position, double gain, bool keepOrder);
    unsigned GetRampedGainNodeValue(unsigned node, double* position, double* gain);
    unsigned RemoveRampedGainNode(unsigned node);
    unsigned GetRampedGainNodeCount(unsigned* count);
    unsigned GetRampedGainValue(double position, double* gain);
    unsigned ClearRampedGain();
    // Seconds; negative or not-a-number durations are refused with 2.
    unsigned SetFadeDuration(double fadeIn, double fadeOut);
    unsigned GetFadeDuration(double* fadeIn, double* fadeOut);
    unsigned ClearFade();
    unsigned GetFadeValue(unsigned rate, unsigned scale, double position, double* factor);

    // ---- Mapping playback to source ----
    virtual unsigned MapPlaybackFrameIndexToSourcePlayListFrameIndex(unsigned rate, unsigned scale, unsigned frame,
                                                                     unsigned* sourceFrame);
    virtual unsigned MapPlaybackFrameIndexToSourcePlayListFrameIndex(unsigned rate, unsigned scale, double pointIn,
                                                                     double pointOut, unsigned frame,
                                                                     unsigned* sourceFrame);
    virtual unsigned MapPlaybackLocationToSourceLocation(unsigned rate, unsigned scale, double location,
                                                         double* sourceLocation);

    // ---- Transition ----
    unsigned SetTransition(QBMediaPlayerPlayListEntryTransitionAudible* transition);
    unsigned SetTransitionWithoutObjectValidityCheck(QBMediaPlayerPlayListEntryTransitionAudible* transition);
    bool HasTransition() override;
    // The held transition; use it only while holding LockTransition.
    QBMediaPlayerPlayListEntryTransitionAudible* GetTransition() const { return transition_.load(); }

    unsigned AssumeTemplatedProperties(QBMediaPlayerPlayListEntry* templateEntry, unsigned playRate,
                                       unsigned playScale, ReplaceType replaceType) override;

    // ---- Sample arithmetic ----
    static unsigned GetNumAudioSamplesPerVideoFrameReal(unsigned rate, unsigned scale, unsigned sampleRate,
                                                        double* samples);
    // Samples belonging to one video frame: floor(x) or floor(x) + 1, so that the running sum
    // follows (frame + 1) × x.
    static unsigned GetNumAudioSamplesAtVideoFrame(unsigned rate, unsigned scale, unsigned sampleRate, unsigned frame,
                                                   unsigned* samples);
    static unsigned GetNumAudioSamplesInVideoSegment(unsigned rate, unsigned scale, unsigned sampleRate,
                                                     unsigned frames, unsigned* samples);
    static unsigned ConvertMillisecondsToAudioSamples(std::uint64_t milliseconds, std::uint64_t sampleRate,
                                                      std::uint64_t* samples);
    static unsigned ConvertAudioSamplesToMilliseconds(std::uint64_t samples, std::uint64_t sampleRate,
                                                      std::uint64_t* milliseconds);

    static QBMediaPlayerPlayListEntryAudible* Copy(QBMediaPlayerPlayListEntryAudible* source);
    static unsigned SoftCopy(QBMediaPlayerPlayListEntryAudible* target, QBMediaPlayerPlayListEntryAudible* source,
                             bool keepEntryIndex);
    static unsigned SelectiveDeserialize(QBMediaPlayerPlayListEntryAudible* target,
                                         QBMediaPlayerSerializationObject* node);
    static QBMediaPlayerPlayListEntryAudible* Create(QBMediaPlayerSerializationObject* node);

protected:
    unsigned GetSourceTiming(unsigned* sourceRate, unsigned* sourceScale, double* sourceDuration) override;
    unsigned AudibleSerialize(QBMediaPlayerSerializationObject* node);
    unsigned AudibleDeserialize(QBMediaPlayerSerializationObject* node);
    unsigned ReplaceTransition(QBMediaPlayerPlayListEntryTransitionAudible* copy);
    void CopyAudibleFields(const QBMediaPlayerPlayListEntryAudible& other);

    unsigned audioSampleRate_ = 0;
    unsigned videoFrameRate_ = 1001;
    unsigned videoFrameScale_ = 30000;
    double normalizedMasterGain_ = 1.0;
    QBMediaPlayerNormalizedRamp rampedGain_;
    double fadeInDuration_ = 0.0, fadeOutDuration_ = 0.0;
    std::atomic<bool> muted_{false};
    std::atomic<QBMediaPlayerPlayListEntryTransitionAudible*> transition_{nullptr};
};

class QBMediaPlayerPlayListEntryAudibleFixedLengthSource : public QBMediaPlayerPlayListEntryAudible {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryAudibleFixedLengthSource";
};

class QBMediaPlayerPlayListEntryAudibleVariableLengthSource : public QBMediaPlayerPlayListEntryAudible {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryAudibleVariableLengthSource";

    // A variable-length source cannot ramp its speed: node editing answers 4.
    unsigned AddRampedSpeedNode(unsigned) override { return 4; }
    unsigned SetRampedSpeedNodeNormedPosition(unsigned, double) override { return 4; }
    unsigned SetRampedSpeedNodeSpeed(unsigned, double) override { return 4; }
    unsigned SetRampedSpeedNodeNormedPositionAndSpeed(unsigned, double, double) override { return 4; }
    unsigned RemoveRampedSpeedNode(unsigned) override { return 4; }
    virtual unsigned SetAudioSampleRate(unsigned rate);
    virtual unsigned SetAudioDuration(unsigned samples);
    virtual unsigned SetAudioDurationInOriginalPlayListFrames(unsigned frames);
    // Stores the grid only when both values are non-zero; 0 either way.
    virtual unsigned SetVideoFrameRateAndScale(unsigned rate, unsigned scale);
};
