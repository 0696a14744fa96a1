#pragma once
// Helpers of the render pipeline tests: 8-bit BGRA images with known pixels, a scratch folder,
// and ffmpeg run on raw frames as the outside judge of composites and stereo modes.

#include "engine/foundation/QBMediaPlayerImage.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace pipelinetest {

using Bytes = std::vector<std::uint8_t>;

// Allocates `image` as w x h BGRA with one alpha channel and copies `pixels` in (when given).
void makeBGRA(QBMediaPlayerImage* image, unsigned w, unsigned h, const Bytes& pixels = {});
Bytes pixelsOf(QBMediaPlayerImage* image);
Bytes randomBytes(std::size_t n, std::mt19937* rng);

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& p, const Bytes& bytes);
Bytes readFile(const std::filesystem::path& p);
bool haveFfmpeg();
// Runs ffmpeg with the arguments (one shell word each, quoted here); true on exit status 0.
bool ffmpeg(const std::vector<std::string>& args);

}  // namespace pipelinetest
