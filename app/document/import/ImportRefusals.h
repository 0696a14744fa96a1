#pragma once
// What an import left out, and why, in words for the user: a file the import page was given
// that became no clip is looked at again (empty, not a movie or photo, a movie whose recording
// was cut short before its index was written, a movie the studio made itself), and everything
// one import left out is told in one message. No window here.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qb::importflow {

struct Refusal {
    std::string path;
    std::string reason;
};

// Why the import page could not make a clip of `file`.
std::string refusalReason(const std::filesystem::path& file);

// What an import says of the files it left out, each file once. A few: the headline, a line
// break, then one line per file ("NAME: reason"), no details. More: the headline and a line per
// reason with how many files it holds, and every file ("PATH: reason") in the details, so that
// a card of junk does not make a box taller than the screen. Both empty when nothing was left out.
struct RefusalText {
    std::string text;
    std::string details;
};
RefusalText refusalMessage(const std::vector<Refusal>& refused);
// Up to this many files are named in the message itself.
inline constexpr std::size_t kRefusalsNamed = 10;

// What an import says of the eyes of stereo pairs made by another tool, which came in as 2D
// clips and how to make them one 3D clip; empty for none.
std::string keptApartMessage(const std::vector<std::string>& paths);

}  // namespace qb::importflow
