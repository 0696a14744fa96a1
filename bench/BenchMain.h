#pragma once
// Shared by every benchmark: quick mode (small inputs, seconds) unless --full is given, and a
// cache folder for inputs the benchmarks make.

#include <filesystem>
#include <string>

namespace qb::bench {

bool fullSizes();
// $XDG_CACHE_HOME/quorbeam-bench, made on first use.
std::filesystem::path cacheDir();

// A camera's movie: 1080p at 29.97 frames a second, H.264 High with B-frames, 48 kHz stereo
// PCM, `frames` long; made by ffmpeg once in the cache. Empty when ffmpeg fails.
std::string cameraMovie1080p(int frames);

// Registers benchmarks whose cases depend on the mode: `registrar` runs once the options are
// read, so that a mode lists only the cases it runs. Call at namespace scope:
//   const int registered = qb::bench::registerForMode(registerAll);
int registerForMode(void (*registrar)());

}  // namespace qb::bench
