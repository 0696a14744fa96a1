#pragma once
// Base wrapper of the editors of sound items of free length (silence): sample rate and
// duration.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible {
public:
    static double getRecommendedMaximumDurationSeconds() { return 3600.0; }

    int setAudioSampleRate(unsigned rate);
    int getAudioSampleRate(unsigned* rate);
    int setAudioDurationPlayListFrames(unsigned frames);
    int getAudioDurationPlayListFrames(unsigned* frames);
    int setAudioDurationSeconds(double seconds);
    int getAudioDurationSeconds(double* seconds);
    // 1 empty, 2 null out, 5 another editor class.
    int getAudioDuration(std::string* text, unsigned format);

    // ---- Binding accessors: getters 0 when empty or on failure ----
    unsigned _audioSampleRate();
    void set_audioSampleRate(unsigned rate) { setAudioSampleRate(rate); }
    unsigned _audioDurationInPlayListFrames();
    void set_audioDurationInPlayListFrames(unsigned frames) { setAudioDurationPlayListFrames(frames); }
    double _audioDurationInSeconds();
    void set_audioDurationInSeconds(double seconds) { setAudioDurationSeconds(seconds); }
};
