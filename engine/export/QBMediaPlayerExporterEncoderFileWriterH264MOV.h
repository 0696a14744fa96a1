#pragma once
// The H.264 export: frames through the libx264 session (frame-packed for side-by-side stereo),
// 16-bit little-endian PCM audio, written by the 32-bit movie writer library in the order the
// encoder delivers them (decode order).
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterDirectComponents.h"

#include <thread>

struct CQuickTimeVideoWriter;
class QBMediaPlayerEncoderH264;

class QBMediaPlayerFileWriterMOVH264 : public QBMediaPlayerFileWriter {
public:
    ~QBMediaPlayerFileWriterMOVH264() override;
    // Refused (4): an H.264 movie always gets its sound track.
    unsigned Open(const std::string& fileName, unsigned width, unsigned height, unsigned playRate, unsigned playScale,
                  QBMediaPlayerEnums::BitDepth bd, double pixelAspectRatio, QBMediaPlayerEncoder* encoder) override;
    // 2 unless the audio is little-endian PCM; 5 when the movie library refuses the movie (for
    // instance sound rates of 65,536 Hz and above).
    unsigned Open(const std::string& fileName, unsigned width, unsigned height, unsigned playRate, unsigned playScale,
                  QBMediaPlayerEnums::BitDepth bd, double pixelAspectRatio, QBMediaPlayerEncoder* encoder,
                  unsigned audioTracks, unsigned audioChannels, unsigned audioSampleRate,
                  QBMediaPlayerEnums::BitDepth audioBitDepth, QBMediaPlayerEnums::Endian audioEndian,
                  QBMediaPlayerEncoderAudible* audibleEncoder) override;
    unsigned WriteVideo(QBMediaPlayerSampleBuffer* buffer) override;
    unsigned WriteAudio(QBMediaPlayerSampleBuffer* buffer, unsigned track, unsigned frames) override;
    unsigned Close() override;
    // The library's answer to the last creation (4099 for a refused movie).
    int LastCreateResult() const { return lastCreateResult_; }

private:
    // The movie is created on the exporter's thread and written on the target's.
    bool AttachHere();
    CQuickTimeVideoWriter* movie_ = nullptr;
    std::thread::id attached_;
    int lastCreateResult_ = 0;
};

class QBMediaPlayerExporterEncoderFileWriterH264MOV : public QBMediaPlayerExporterEncoderFileWriterDirectComponents {
public:
    // bitRate: average bytes a second.
    QBMediaPlayerExporterEncoderFileWriterH264MOV(unsigned playRate, unsigned playScale, unsigned bitRate,
                                                  QBMediaPlayerEnums::BitDepth audioBitDepth, unsigned audioChannels,
                                                  unsigned audioTracks, QBMediaPlayerEnums::Endian audioEndian);
    ~QBMediaPlayerExporterEncoderFileWriterH264MOV() override { DetachFromExporter(); }
    // 2 for stereo pairs (2); 0x10000 (side by side) turns the frame-packing message on.
    unsigned SetRenderRequirements(std::uint32_t requirements) override;
    bool SupportsAudio() override { return true; }
};
