#pragma once
// For tests only: the drawable of an OpenGL visualizer read back, and a window for one.

#include "engine/playback/QBMediaPlayerVisualizerOpenGL.h"
#include "libs/display/OpenGLPlayer.h"

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

namespace gltest {

using RGBA = std::array<std::uint8_t, 4>;

// The back buffer, bottom row first; must run on the thread that holds the visualizer's context.
inline std::vector<RGBA> readBack(QBMediaPlayerVisualizerOpenGL* visualizer)
{
    auto* player = visualizer->Player();
    int w = 0, h = 0;
    player->getWindowDimensions(&w, &h);
    std::vector<RGBA> pixels(std::size_t(w) * std::size_t(h));
    if (!player->window().setContext()) return {};
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    player->window().restoreOldContext();
    return pixels;
}

// A w × h window at the bottom left of the main display.
inline QBMediaPlayerVisualizerOpenGL* makeVisualizer(QBMediaPlayerVisualizerOpenGL::Type type, int w, int h,
                                                     int displayType = -1)
{
    static qb::display::OpenGLPlayerOSInitArgs_SpecificLocation args;
    return displayType < 0 ? QBMediaPlayerVisualizerOpenGL::Create(type, &args, 0, 0, h, w)
                           : QBMediaPlayerVisualizerOpenGL::Create(type, &args, 0, 0, h, w, displayType);
}

}  // namespace gltest
