#pragma once
// The timeline's density for a screen: doubled sizes and icons on screens of two device pixels
// (or more) a point.

#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

inline QBMediaPlayerPlayListUIControlStoryboardOpenGL::ScreenPixelDensity QBTimelineScreenDensityForPixelRatio(
    double devicePixelRatio)
{
    return devicePixelRatio >= 1.5 ? QBMediaPlayerPlayListUIControlStoryboardOpenGL::HiRes
                                   : QBMediaPlayerPlayListUIControlStoryboardOpenGL::Standard;
}
