/*
 * Pairs an export target with the movie writer it hands to its base class. The target's
 * constructor builds the encoder and the writer, and the base then runs the export through them.
 * The writer holds one movie at a time: an Open creates it, the write methods add samples to it,
 * and Close ends it and leaves the writer ready for another Open.
 */
#pragma once
// The intermediate-codec export: frames through the codec encoder, 16-bit PCM audio, written
// by the 64-bit movie writer library.
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterDirectComponents.h"
#include "codec/QBHDCodec.h"

struct CQuickTimeVideoWriter;

// Sizes that do not fit 32 bits are refused before they reach the library.
class QBMediaPlayerFileWriterMOV : public QBMediaPlayerFileWriter {
public:
    ~QBMediaPlayerFileWriterMOV() override;
    // 2 for a bit depth other than 8, 10, 12, 13 or 16; 8 when open.
    unsigned Open(const std::string& fileName, unsigned width, unsigned height, unsigned playRate, unsigned playScale,
                  QBMediaPlayerEnums::BitDepth bd, double pixelAspectRatio, QBMediaPlayerEncoder* encoder) override;
    // 2 for a sound rate other than 44100 or 48000 Hz or an unknown sample size; 5 when the
    // movie library refuses the movie.
    unsigned Open(const std::string& fileName, unsigned width, unsigned height, unsigned playRate, unsigned playScale,
                  QBMediaPlayerEnums::BitDepth bd, double pixelAspectRatio, QBMediaPlayerEncoder* encoder,
                  unsigned audioTracks, unsigned audioChannels, unsigned audioSampleRate,
                  QBMediaPlayerEnums::BitDepth audioBitDepth, QBMediaPlayerEnums::Endian audioEndian,
                  QBMediaPlayerEncoderAudible* audibleEncoder) override;
    unsigned WriteVideo(QBMediaPlayerSampleBuffer* buffer) override;
    unsigned WriteAudio(QBMediaPlayerSampleBuffer* buffer, unsigned track, unsigned frames) override;
    // Success when no movie is open; DiskFull is told apart from Failed.
    unsigned Close() override;

private:
    // Expects checked arguments and no open movie, as it overwrites the handle.
    unsigned Create(const std::string& fileName, unsigned width, unsigned height, unsigned playRate,
                    unsigned playScale, QBMediaPlayerEnums::BitDepth bd, double sampleRate, std::uint32_t audioFlags,
                    unsigned channels, unsigned bits, unsigned tracks);
    // Null exactly while no movie is open; the other methods go by this to accept or refuse a
    // call.
    CQuickTimeVideoWriter* movie_ = nullptr;
};

class QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV
    : public QBMediaPlayerExporterEncoderFileWriterDirectComponents {
public:
    QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV(QBHD_PixelFormat pixelFormat,
                                                              QBHD_EncodedFormat encodedFormat, unsigned flags,
                                                              QBHD_EncodingQuality quality,
                                                              QBMediaPlayerEnums::BitDepth audioBitDepth,
                                                              unsigned audioChannels, unsigned audioTracks,
                                                              QBMediaPlayerEnums::Endian audioEndian);
    // The detach has to happen in this destructor: once its body has ended, virtual calls from the
    // export thread would no longer reach this class's overrides.
    ~QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV() override { DetachFromExporter(); }
    bool SupportsAudio() override { return true; }
};
