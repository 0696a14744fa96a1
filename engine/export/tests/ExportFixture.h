#pragma once
// What the export tests share: playlists of solid colours whose red byte encodes each frame's
// index, so that a frame that lands in the wrong place shows; an exporter run to its finish
// notice; the two movie targets; and the readers of what was written.
#include "engine/export/testing/ExportNotices.h"
#include "engine/export/testing/ExportReadback.h"
#include "codec/testing/MovieFixtures.h"
#include "engine/render/testing/PipelineTestSupport.h"
#include "libs/common/testing/FileSizeLimit.h"

#include "codec/QBHDCodec.h"
#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/export/QBMediaPlayerEncoderAudibleUncompressed.h"
#include "engine/export/QBMediaPlayerEncoderWorkerPool.h"
#include "engine/export/QBMediaPlayerExporter.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterH264MOV.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV.h"
#include "engine/render/QBMediaPlayerVisualizer.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "platform/taskqueue/TaskPool.h"
#include "libs/movieio/MovieReader64.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <future>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace exporttest {

using namespace pipelinetest;
using Standard = QBMediaPlayerPlayListStandard;
namespace fs = std::filesystem;

constexpr unsigned kWidth = 64, kHeight = 36;

// Red byte of frame f.
inline unsigned redOf(unsigned f) { return 20 + 4 * (f % 58); }

// `frames` one-frame solid colours at 25 frames a second, 48 kHz sound.
inline std::unique_ptr<Standard> colourSteps(unsigned frames, unsigned soundRate = 48000)
{
    std::unique_ptr<Standard> p(Standard::Create(kWidth, kHeight, 1, 25, soundRate, 1.0));
    for (unsigned i = 0; i < frames; ++i) {
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> s(
            QBMediaPlayerPlayListEntryVisualSolidColor::Create(redOf(i) / 255.0, 0.5, 0.25, 1, 1, 1, 25));
        EXPECT_EQ(p->SetPlayListEntryVisual(s.get(), 0, i, true, nullptr), 0u);
    }
    return p;
}

struct Export {
    std::shared_ptr<ExportReceiver> receiver = std::make_shared<ExportReceiver>();
    QBMediaPlayerExporter exporter;

    explicit Export(QBMediaPlayerExporterEncoderFileWriter* target, QBMediaPlayerPlayList* playList)
    {
        EXPECT_EQ(exporter.SetPlayList(playList), 0u);
        EXPECT_EQ(exporter.SetEncoderFileWriter(target), 0u);
        EXPECT_EQ(exporter.AddExportFinishedNotificationRequest(
                      GlobalCallerCallType_uint32_t_Procedure(receiver, GlobalCallerExportFinished)),
                  0u);
        EXPECT_EQ(exporter.AddNormalizedExportProgressNotificationRequest(
                      GlobalCallerCallType_double_Procedure(receiver, GlobalCallerNormalizedExportProgress)),
                  0u);
        EXPECT_EQ(exporter.AddFrameIndexExportProgressNotificationRequest(
                      GlobalCallerCallType_uint32_t_Procedure(receiver, GlobalCallerFrameIndexExportProgress)),
                  0u);
    }
    std::optional<unsigned> run()
    {
        if (exporter.Export() != 0) return std::nullopt;
        const auto status = receiver->await();
        // The finish notice comes just before the exporter counts as idle.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (exporter.IsExporting() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return status;
    }
};

inline std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV> qbhdTarget(const fs::path& file)
{
    auto t = std::make_unique<QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV>(
        'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_RGB444, 0, 5, QBMediaPlayerEnums::BitDepth16, 2, 1,
        QBMediaPlayerEnums::EndianLittle);
    EXPECT_TRUE(t->IsValid());
    EXPECT_EQ(t->SetFileName(file.string()), 0u);
    return t;
}

inline std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterH264MOV> h264Target(const fs::path& file)
{
    auto t = std::make_unique<QBMediaPlayerExporterEncoderFileWriterH264MOV>(1, 25, 250000,
                                                                             QBMediaPlayerEnums::BitDepth16, 2, 1,
                                                                             QBMediaPlayerEnums::EndianLittle);
    EXPECT_TRUE(t->IsValid());
    EXPECT_EQ(t->SetFileName(file.string()), 0u);
    return t;
}

// Files in the folder other than `keep`: temporaries an export must not leave behind.
inline std::vector<fs::path> others(const fs::path& dir, const fs::path& keep = {})
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path() != keep) found.push_back(e.path());
    return found;
}

// The red byte of every decoded frame of an H.264 movie, from the centre pixel.
inline std::vector<unsigned> decodedReds(const fs::path& movie, unsigned width, unsigned height)
{
    std::vector<unsigned> reds;
    for (const Bytes& f : ffmpegFrames(movie, width, height)) reds.push_back(unsigned(centreOf(f, width, height)[2]));
    return reds;
}

// A long playlist (three colours of 2000 frames each) that cannot run out before a cancel or
// an error raised at its first frames reaches the exporter.
inline std::unique_ptr<Standard> longPlaylist()
{
    std::unique_ptr<Standard> p(Standard::Create(kWidth, kHeight, 1, 25, 48000, 1.0));
    for (unsigned i = 0; i < 3; ++i) {
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> s(
            QBMediaPlayerPlayListEntryVisualSolidColor::Create(0.2 * i, 0.5, 0.25, 1, 2000, 1, 25));
        EXPECT_EQ(p->SetPlayListEntryVisual(s.get(), 0, i, true, nullptr), 0u);
    }
    return p;
}

class ExportTest : public ExportScratchTest {};

}  // namespace exporttest
