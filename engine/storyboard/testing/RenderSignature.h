#pragma once
// What a storyboard shows at each frame, as text: per frame the kind of every node with its
// opacity and, for video, the file and source frame. Two storyboards that render alike give
// equal signatures whatever their entries' identities.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace storyboard_test {

inline std::vector<std::string> renderSignature(QBMediaPlayerPlayList& p)
{
    std::vector<std::string> frames;
    unsigned total = 0;
    p.GetTotalNumPlayableFrames(&total);
    for (unsigned F = 0; F < total; ++F) {
        QBMediaPlayerPlayListRenderInfoVisual record;
        std::string line = std::to_string(F) + ":";
        if (p.GetFrameIndexRenderInfo(F, &record) != 0) line += " failed";
        for (const auto* node : record.NodesUnsynced()) {
            char buf[64];
            std::snprintf(buf, sizeof buf, " %u@%.3f", unsigned(node->GetType()), node->opacity);
            line += buf;
            if (const auto* v = dynamic_cast<const QBMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node))
                line += std::filesystem::path(v->fileName).filename().string() + "#" +
                        std::to_string(v->sourceFrameIndex);
        }
        frames.push_back(line);
    }
    return frames;
}

}  // namespace storyboard_test
