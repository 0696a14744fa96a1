#pragma once
// For tests only: what every export test needs around an export: the application's side of
// the exporter's notices, and a scratch folder of its own with the codec's settings kept in it.

#include "engine/render/testing/PipelineTestSupport.h"

#include "engine/media/GlobalCallerCallType.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace pipelinetest {

// Keeps every progress notice and the end.
class ExportReceiver : public GlobalCallerCallTarget,
                       public GlobalCallerExportFinishedDelegate,
                       public GlobalCallerNormalizedExportProgressDelegate,
                       public GlobalCallerFrameIndexExportProgressDelegate {
public:
    void exportFinishedNotification(unsigned status) override
    {
        std::lock_guard l(mutex);
        ++finishes;
        finished = status;
        cv.notify_all();
    }
    void normalizedExportProgressUpdated(double p) override
    {
        std::lock_guard l(mutex);
        normalized.push_back(p);
    }
    void frameIndexExportProgressUpdated(unsigned f) override
    {
        std::lock_guard l(mutex);
        frames.push_back(f);
        cv.notify_all();
    }
    // Until `n` frames were reported written.
    bool awaitFrames(std::size_t n)
    {
        std::unique_lock l(mutex);
        return cv.wait_for(l, std::chrono::seconds(120), [&] { return frames.size() >= n; });
    }
    std::optional<unsigned> await()
    {
        std::unique_lock l(mutex);
        cv.wait_for(l, std::chrono::seconds(240), [this] { return finished.has_value(); });
        return finished;
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<unsigned> finished;
    int finishes = 0;
    std::vector<double> normalized;
    std::vector<unsigned> frames;
};

// Exports go to out_; skipped without ffmpeg, which judges them.
class ExportScratchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed to judge the exports";
        // The codec's 3D override is read from the data folder: keep it to this test.
        setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        out_ = dir_.path() / "out";
        std::filesystem::create_directories(out_);
    }
    ScratchDir dir_;
    std::filesystem::path out_;
};

}  // namespace pipelinetest
