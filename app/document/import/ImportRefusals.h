#pragma once
// What an import left out, and why, in words for the user: a file the import page was given
// that became no clip is looked at again (empty, not a movie or photo, a movie whose recording
// was cut short before its index was written, a movie the studio made itself), and everything
// one import left out is told in one message. No window here.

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

// The message for the files one import left out: its headline, a line break, then one line per
// file ("NAME: reason"), the same file once; empty when nothing was left out.
std::string refusalMessage(const std::vector<Refusal>& refused);

// What an import says of the eyes of stereo pairs made by another tool, which came in as 2D
// clips and how to make them one 3D clip; empty for none.
std::string keptApartMessage(const std::vector<std::string>& paths);

}  // namespace qb::importflow
