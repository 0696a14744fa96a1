#pragma once
// For tests only: a conversion plug-in loaded once per test program, as the application loads it,
// a conversion run through one of its pipes, and the frames' match with ffmpeg's decode.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "libs/transcode/QBPluginLoader.h"
#include "libs/transcode/testing/Fixtures.h"

namespace qbtest {

// The principal class of the named plug-in; a failed load fails the test that asked and throws.
inline qb::transcode::ConversionPluginClass& loadedPlugin(const std::string& name) {
    static std::map<std::string, qb::transcode::ConversionPluginClass*> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end()) {
        std::string error;
        auto p = qb::transcode::loadConversionPlugin(name, &error);
        EXPECT_TRUE(p) << error;
        found = loaded.emplace(name, p ? p->pluginClass : nullptr).first;
    }
    if (!found->second) throw std::runtime_error("the plug-in " + name + " did not load");
    return *found->second;
}

// Runs the pipe to its end with these parameters: the created movie's path, or empty; the
// pipe's error through `error`.
inline std::string runConversion(qb::transcode::QBConversionPipe& pipe, qb::Value parameters,
                                 std::string* error = nullptr) {
    PipeWatcher watcher;
    pipe.setDelegate(&watcher);
    EXPECT_TRUE(pipe.startRender(12, std::move(parameters)));
    EXPECT_TRUE(watcher.waitForEnd());
    pipe.cleanup();
    if (error) *error = pipe.conversionError();
    return pipe.createdPath().value_or("");
}

// Each decoded frame matches its reference frame, counted from `firstReference`, above 30 dB.
inline void expectFramesMatch(const std::vector<std::vector<std::uint8_t>>& frames,
                              const std::vector<std::uint8_t>& reference, std::size_t frameBytes,
                              std::size_t firstReference = 0) {
    ASSERT_GE(reference.size(), (firstReference + frames.size()) * frameBytes);
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_GT(psnr(frames[i].data(), &reference[(firstReference + i) * frameBytes], frameBytes), 30.0)
            << "frame " << i;
}

}  // namespace qbtest
