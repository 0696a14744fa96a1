#pragma once
// The application's audio output over OpenAL, made once at start-up and set on each player.
// Destroying the wrapper destroys the output with its source, buffers, context and device.

#include <memory>

class QBMediaPlayerAudiblizer;

class QBObjCMediaPlayerAudiblizer {
public:
    QBObjCMediaPlayerAudiblizer();
    ~QBObjCMediaPlayerAudiblizer();
    QBObjCMediaPlayerAudiblizer(const QBObjCMediaPlayerAudiblizer&) = delete;
    QBObjCMediaPlayerAudiblizer& operator=(const QBObjCMediaPlayerAudiblizer&) = delete;

    // On the default output device with ten buffers; null when no device can be had.
    static std::unique_ptr<QBObjCMediaPlayerAudiblizer> CreateOpenAL();

    // Lends the output: 1 empty, 2 null out.
    int getCPPObject(QBMediaPlayerAudiblizer** audiblizer) const;

    // 1 empty; 2 outside 0..1 (NaN included), the volume kept; 5 when OpenAL reports an error.
    int setNormalizedVolume(double volume);
    int getNormalizedVolume(double* volume);

    // Binding accessors: the getter answers 0.0 when the call fails.
    double _normalizedVolume();
    void set_normalizedVolume(double volume) { setNormalizedVolume(volume); }

private:
    std::unique_ptr<QBMediaPlayerAudiblizer> audiblizer_;
};
