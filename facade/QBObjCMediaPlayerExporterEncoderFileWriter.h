#pragma once
// The application's handle on one export target: an encoder and movie file writer pair, made
// for a movie of the intermediate codec or an H.264 movie, both with uncompressed sound. The
// wrapper owns the pair and lends it to the exporter, which does not keep the wrapper alive:
// the caller does, until the export-finished notice has come. A wrapper destroyed before that
// ends the export first (its finish notice still comes) and unlinks the pair from the exporter. Statuses: 1 empty, 2 a null
// out-pointer, every other one the writer's own (14 while its export runs).

#include "facade/QBObjCMediaPlayerLender.h"

#include <memory>
#include <string>

class QBMediaPlayerExporterEncoderFileWriter;

class QBObjCMediaPlayerExporterEncoderFileWriter : public QBObjCMediaPlayerLender<QBMediaPlayerExporterEncoderFileWriter> {
public:
    using Wrapper = std::unique_ptr<QBObjCMediaPlayerExporterEncoderFileWriter>;

    // Empty.
    QBObjCMediaPlayerExporterEncoderFileWriter();
    ~QBObjCMediaPlayerExporterEncoderFileWriter() override;
    QBObjCMediaPlayerExporterEncoderFileWriter(const QBObjCMediaPlayerExporterEncoderFileWriter&) = delete;
    QBObjCMediaPlayerExporterEncoderFileWriter& operator=(const QBObjCMediaPlayerExporterEncoderFileWriter&) = delete;

    // The codec's pixel format (four characters), encoded format, flags and quality, and the
    // sound's bit depth, channels, tracks and endian code; null unless the pair is valid.
    static Wrapper CreateQBHDIntermediateMOV(int pixelFormat, int encodedFormat, unsigned encodingFlags,
                                             int encodingQuality, int bitDepthAudio, unsigned numChannelsAudio,
                                             unsigned numTracksAudio, int endianAudio);
    // The movie's rate and scale and the average bit rate; null unless the pair is valid.
    static Wrapper CreateH264MOV(unsigned playRate, unsigned playScale, unsigned bitrate, int bitDepthAudio,
                                 unsigned numChannelsAudio, unsigned numTracksAudio, int endianAudio);

    int getCPPObject(QBMediaPlayerExporterEncoderFileWriter** writer) const override;

    // 0 and the name kept for a null path or one that is not UTF-8.
    int setFileName(const char* path);
    // The text is cleared first.
    int getFileName(std::string* path);
    int setResolution(int resolution);
    // Written only on success.
    int getResolution(int* resolution);
    // The H.264 writer refuses stereo pairs (2) with 2; side by side (0x10000) puts a
    // frame-packing message before every frame.
    int setRenderRequirements(int requirements);
    int getRenderRequirements(int* requirements);
    int setSwapChannels(bool swap);
    int getSwapChannels(bool* swap);

private:
    explicit QBObjCMediaPlayerExporterEncoderFileWriter(std::unique_ptr<QBMediaPlayerExporterEncoderFileWriter> writer);
    std::unique_ptr<QBMediaPlayerExporterEncoderFileWriter> exporterEncoderFileWriter_;
};
