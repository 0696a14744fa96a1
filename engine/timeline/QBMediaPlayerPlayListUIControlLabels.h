#pragma once
// The texts of the timeline's cells and bars: which text a storyboard cell shows, and names
// shortened in the middle. Lengths count UTF-8 code points, so a cut never splits a character.

#include <string>
#include <vector>

namespace qbtimeline {

// The text split at code points; a broken sequence gives its bytes one by one.
std::vector<std::string> CodePoints(const std::string& text);
// The first k and (with `tail`) the last k code points around "...".
std::string ShortenedInMiddle(const std::vector<std::string>& codePoints, std::size_t k, bool tail);
// The file name without folder and (with `dropExtension`) extension.
std::string BareName(const std::string& name, bool dropExtension);
// A storyboard cell's label: "SOLID COLOR" without a name; the length in seconds for an entry
// awaiting replacement in a template (restriction 2 or 4) when the frame rate is known; else the
// bare file name.
std::string VideoCellLabel(const std::string& caption, unsigned templateRestriction, unsigned frames,
                           float framesPerSecond);

}  // namespace qbtimeline
