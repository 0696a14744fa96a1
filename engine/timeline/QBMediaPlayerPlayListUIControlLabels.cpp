// Label texts of the timeline.
#include "engine/timeline/QBMediaPlayerPlayListUIControlLabels.h"

#include <algorithm>
#include <cstdio>

namespace qbtimeline {

// Cuts UTF-8 text into code points, shortens such lists around an ellipsis, and chooses a cell's
// label from name, restriction and length. The functions share no state; ShortenedInMiddle takes
// the list CodePoints makes.
std::vector<std::string> CodePoints(const std::string& s)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        if (i + n > s.size()) n = s.size() - i;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                // Stops before a byte that continues nothing, so the next character survives: E2
                // 82 41 gives E2 82, then 41.
                n = k;
                break;
            }
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string ShortenedInMiddle(const std::vector<std::string>& cps, std::size_t k, bool tail)
{
    // Head and tail may overlap: five characters abcde with k = 3 give "abc...cde".
    k = std::min(k, cps.size());
    std::string s;
    for (std::size_t i = 0; i < k; ++i) s += cps[i];
    s += "...";
    if (tail)
        for (std::size_t i = cps.size() - k; i < cps.size(); ++i) s += cps[i];
    return s;
}

std::string BareName(const std::string& name, bool dropExtension)
{
    const std::size_t slash = name.find_last_of("/\\");
    std::string s = slash == std::string::npos ? name : name.substr(slash + 1);
    if (dropExtension) {
        // Searched after the folder is gone, so a dot in a folder name cuts nothing; "a.b.mov"
        // becomes "a.b".
        const std::size_t dot = s.find_last_of('.');
        if (dot != std::string::npos) s = s.substr(0, dot);
    }
    return s;
}

std::string VideoCellLabel(const std::string& caption, unsigned restriction, unsigned frames, float framesPerSecond)
{
    if (caption.empty()) return "SOLID COLOR";
    // Without a frame rate there is no length in seconds to show: the name stands instead.
    if ((restriction == 2 || restriction == 4) && framesPerSecond > 0.0f) {
        // 110 frames at 30 per second are 3.67, shown as "4 seconds"; 90 frames show "3.0
        // seconds"; 0 frames show "0.1 seconds".
        const double d = double(frames) / double(framesPerSecond);
        char text[64];
        if (d > 3.5)
            std::snprintf(text, sizeof text, "%d seconds", int(d + 0.5));
        else if (d > 0.1)
            std::snprintf(text, sizeof text, "%1.1f seconds", d);  // rounded by the format
        else
            std::snprintf(text, sizeof text, "0.1 seconds");
        return text;
    }
    return BareName(caption, true);
}

}  // namespace qbtimeline
