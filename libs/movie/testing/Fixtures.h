#pragma once
// Movies made by ffmpeg at test time, once per build of the test program: the first test
// process makes them under a lock in the build tree, the others reuse them. Each comes with
// what ffprobe reports of it (packets and streams as JSON, the parser's trace of the header).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libs/movie/testing/TestTools.h"

namespace movietest {

struct ProbedTrack {
    std::vector<std::pair<uint64_t, int64_t>> edits;              // duration, media time
    std::vector<std::pair<uint32_t, uint32_t>> timeToSample;      // count, duration
};

struct Fixture {
    std::string name;
    std::filesystem::path path;
    nlohmann::json probe;             // -show_packets -show_streams
    std::vector<ProbedTrack> tracks;  // from the trace, in track order
    uint32_t movieTimeScale = 0;
};

// Every fixture, made on first use.
const std::vector<Fixture>& Fixtures();
const Fixture& FixtureNamed(const std::string& name);
// A fresh empty folder for one test.
std::filesystem::path TempFolder();
// Runs a shell command; true when it exits with 0.
bool Run(const std::string& command);

}  // namespace movietest
