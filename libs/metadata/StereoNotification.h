#pragma once
// The session-bus signals through which the stereo menu agent and the application tell each
// other about the codec's stereo view. Both are sent on one object path and interface with
// one string argument, the sender's name, empty when the signal names no object.

namespace qb::stereo {

inline constexpr const char* kBusPath = "/com/quorbeam/codec";
inline constexpr const char* kBusInterface = "com.quorbeam.codec.Stereo";
// The override or a decode preference changed.
inline constexpr const char* kStereoStateChanged = "StereoStateChanged";
// "ShowStereoStatusMenu" changed: the agent shows or hides its status item.
inline constexpr const char* kStatusMenuViewChanged = "StereoStatusMenuViewChanged";
// The object of the signal the agent sends after writing the stereo settings.
inline constexpr const char* kAgentObject = "com.quorbeam.StereoMenuAgent";

}  // namespace qb::stereo
