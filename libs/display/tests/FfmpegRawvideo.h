#pragma once
// ffmpeg as the peer of the display tests: its rawvideo conversion of the same pixels.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/common/testing/TempDir.h"

namespace qb::display::test {

// ffmpeg's conversion of `input` from pixel format `from` to `to` (`flags` are more output
// options), or nothing when ffmpeg cannot be run.
inline std::vector<std::uint8_t> ffmpegRawvideo(const std::vector<std::uint8_t>& input,
                                                const char* from, const char* to, int width,
                                                int height, const std::string& flags = "") {
  const qb::test::TempDir tmp("qb-display-ffmpeg");
  const auto in = tmp.path / "in.raw", out = tmp.path / "out.raw";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
  const std::string cmd = std::string("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt ") +
                          from + " -s " + std::to_string(width) + "x" + std::to_string(height) +
                          " -i '" + in.string() + "' " + flags + " -pix_fmt " + to + " -f rawvideo '" +
                          out.string() + "'";
  std::vector<std::uint8_t> result;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    result.assign(std::istreambuf_iterator<char>(f), {});
  }
  return result;
}

}  // namespace qb::display::test
