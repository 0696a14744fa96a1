#pragma once
// Status codes of every engine operation: the return value carries the status, results travel
// through out-pointers. One list for the whole engine so that a code means the same thing in
// every module.

namespace QBMediaPlayerStatus {

inline constexpr unsigned Success = 0;
inline constexpr unsigned NotValid = 1;             // object not valid or not set up
inline constexpr unsigned BadArgument = 2;          // also: malformed stored data
inline constexpr unsigned NoStoredValue = 3;        // e.g. a speed ramp's fallback nodes are unset
inline constexpr unsigned Refused = 4;              // refused in this state, or a value of another kind
inline constexpr unsigned Failed = 5;
inline constexpr unsigned OutOfMemory = 6;
inline constexpr unsigned AlreadyInitialised = 8;   // also: a wrapper already holds an object
inline constexpr unsigned RefusedWhilePlaying = 13;
inline constexpr unsigned WorkerRunning = 14;
inline constexpr unsigned WorkerNotRunning = 15;
inline constexpr unsigned FrameNotReady = 16;
inline constexpr unsigned RendererNotStarted = 19;
inline constexpr unsigned Unsupported = 21;         // conversion, text position, or request
inline constexpr unsigned NeedsParsing = 22;
inline constexpr unsigned RetrimLimited = 23;
inline constexpr unsigned QueueEmpty = 24;          // also: absent key, end of iteration
inline constexpr unsigned NoExportRunning = 28;
inline constexpr unsigned ExportRunning = 29;
inline constexpr unsigned BeforeRestartPoint = 35;
inline constexpr unsigned BeyondPlayListEnd = 37;
inline constexpr unsigned Limited = 38;             // request clamped so the object stays valid
inline constexpr unsigned MultiplierDiffers = 39;
inline constexpr unsigned TemplateWindowTooLong = 40;

// The plain getter of a field: NotValid on an object that is not set up, BadArgument without
// an out-pointer.
template <class T>
unsigned CopyOut(bool valid, T* out, const T& value)
{
    if (!valid) return NotValid;
    if (!out) return BadArgument;
    *out = value;
    return Success;
}

}  // namespace QBMediaPlayerStatus
