#pragma once
// The export target: what the exporter hands every rendered frame (and that frame's audio) to.
// It keeps the output settings, the progress records it raises (borrowed from the exporter) and
// the preview visualizers; a concrete target encodes and writes the movie.
#include "engine/media/GlobalCallerCallHolder.h"
#include "engine/foundation/QBMediaPlayerEnums.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class QBMediaPlayerAudioChunk;
class QBMediaPlayerExporter;
class QBMediaPlayerImageSet;
class QBMediaPlayerImageSetAsyncPipeline;
class QBMediaPlayerVisualizer;

class QBMediaPlayerExporterEncoderFileWriter {
public:
    using DoubleRecords = GlobalCallerCallSet<GlobalCallerCallType_double_Procedure>;
    using FrameRecords = GlobalCallerCallSet<GlobalCallerCallType_uint32_t_Procedure>;

    QBMediaPlayerExporterEncoderFileWriter() = default;
    QBMediaPlayerExporterEncoderFileWriter(const QBMediaPlayerExporterEncoderFileWriter&) = delete;
    QBMediaPlayerExporterEncoderFileWriter& operator=(const QBMediaPlayerExporterEncoderFileWriter&) = delete;
    virtual ~QBMediaPlayerExporterEncoderFileWriter() = default;

    virtual unsigned SetExporter(QBMediaPlayerExporter* exporter) = 0;
    // Finishes the movie with every frame handed over; answers a failure of the writing too.
    virtual unsigned Stop() = 0;
    // Ends the export without a movie.
    virtual unsigned Cancel() = 0;
    // Ends the writing at once (from any thread; it never waits); Stop or Cancel joins.
    virtual unsigned ErrorOut(unsigned error) = 0;
    // The target owns the set and the chunk from here on, on success and failure alike.
    virtual unsigned EncodeAndWrite(QBMediaPlayerImageSetAsyncPipeline* set, QBMediaPlayerAudioChunk* chunk,
                                    unsigned flags) = 0;
    virtual unsigned GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs) = 0;
    virtual unsigned GetBitDepth(QBMediaPlayerEnums::BitDepth* bd) = 0;
    virtual unsigned GetAudioBitDepth(QBMediaPlayerEnums::BitDepth* bd) = 0;
    virtual unsigned GetAudioNumTracks(unsigned* tracks) = 0;
    virtual unsigned GetAudioNumChannels(unsigned* channels) = 0;
    virtual unsigned GetAudioEndian(QBMediaPlayerEnums::Endian* endian) = 0;
    virtual bool SupportsAudio() = 0;
    virtual bool ContainsLinkToExporter(QBMediaPlayerExporter*) { return false; }
    // The exporter this target is linked to, or null.
    virtual QBMediaPlayerExporter* LinkedExporter() { return nullptr; }
    // Forgets the link when it is to `exporter` (which is going or has taken another target).
    virtual void UnlinkExporter(QBMediaPlayerExporter*) {}
    virtual bool IsValid() { return valid_; }
    virtual unsigned Start() = 0;

    // Setters answer 2 for zero sizes, rates and lengths, 14 while running.
    unsigned SetFileName(const std::string& name);
    unsigned SetResolution(QBMediaPlayerEnums::Resolution resolution);
    virtual unsigned SetRenderRequirements(std::uint32_t requirements);
    unsigned SetSwapChannels(bool swap);
    unsigned SetExportStartingPlayListFrameIndex(unsigned index);
    unsigned SetExpectedExportLengthInPlayListFrameIndices(unsigned length);
    unsigned SetFrameDimensions(unsigned width, unsigned height);
    unsigned SetPlayRateAndScale(unsigned rate, unsigned scale);
    unsigned SetAudioSampleRate(unsigned rate);
    unsigned SetPixelAspectRatio(double ratio);
    unsigned SetExportAudio(bool yes);
    unsigned GetFileName(std::string* name);
    unsigned GetResolution(QBMediaPlayerEnums::Resolution* resolution);
    unsigned GetRenderRequirements(std::uint32_t* requirements);
    unsigned GetSwapChannels(bool* swap);

    // The exporter's record sets and visualizers, borrowed for one export (null empties).
    unsigned SetNormalizedExportProgressNotificationSet(const DoubleRecords* records);
    unsigned SetFrameIndexExportProgressNotificationSet(const FrameRecords* records);
    unsigned SetMediaPlayerVisualizerSet(const std::vector<QBMediaPlayerVisualizer*>* visualizers);
    unsigned ClearAllCallbacksOpenGLPlayersAndVisualizers();

    // Draws a rendered frame into every preview visualizer, each with the images its decode
    // requirements ask for (a stereo pair, the set's principal image or one display type).
    unsigned DrawToViews(QBMediaPlayerImageSet* set);
    // The image type (with the eye-swap bit) that a display's explicit codec setting shows.
    static std::uint32_t TranslateOpenGLPlayerExplicitCodecSettings(int setting);

protected:
    struct Settings {
        std::string fileName;
        QBMediaPlayerEnums::Resolution resolution = QBMediaPlayerEnums::ResolutionFull;
        std::uint32_t renderRequirements = 8;
        unsigned width = 1920, height = 1080;
        unsigned playRate = 1001, playScale = 30000;
        unsigned audioSampleRate = 48000;
        double pixelAspectRatio = 1.0;
        bool swapChannels = false;
        bool exportAudio = true;
        unsigned startingFrameIndex = 0;
        unsigned expectedLength = 1;
    };

    // Kinds 3 and 4, raised with no lock of ours held.
    void NormalizedProgressNotification(double progress);
    void FrameIndexProgressNotification(unsigned frame);
    void ClearViews();
    // True while an export runs: setters are refused. Called with the state mutex held.
    virtual bool RunningLocked() = 0;

    std::mutex stateMutex_;  // guards the settings, Start, Stop and EncodeAndWrite
    Settings settings_;
    bool valid_ = true;

private:
    template <class F>
    unsigned Set(F&& apply);

    std::mutex recordsMutex_;
    const DoubleRecords* normalizedRecords_ = nullptr;
    const FrameRecords* frameRecords_ = nullptr;
    std::mutex visualizersMutex_;
    std::vector<QBMediaPlayerVisualizer*> visualizers_;
};
