#pragma once
// How the clip state tells the stereo menu agent and every open project that the codec's
// display override changed: the application installs a hook that sends the session-bus
// signal named in libs/metadata/StereoNotification.h; without one nothing is sent.

#include <functional>

namespace qb::corrections {

void setStereoStateChangedHook(std::function<void()> hook);
void postStereoStateChanged();

}  // namespace qb::corrections
