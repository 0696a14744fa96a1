#pragma once
// Makes the clip state's stereo-state hook a session-bus signal, so that the stereo menu agent
// and every open project re-read the codec's display override.

namespace qb::corrections {

// Installs the hook; every later change of the eye shown alone or of the split point sends
// "StereoStateChanged" naming the agent as its object.
void installStereoStateChangedSignal();

}  // namespace qb::corrections
