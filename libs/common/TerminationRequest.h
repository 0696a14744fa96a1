#pragma once
// Whether the program was asked to quit (SIGTERM, SIGINT): the signal handler sets it, and long
// operations on the main thread (reading a large project) look at it and end early, so that the
// request is answered without waiting for them.

namespace qb {

// Async-signal-safe.
void requestTermination() noexcept;
bool terminationRequested() noexcept;
// Once the request has been answered (a quit the user refused leaves the program running).
void clearTerminationRequest() noexcept;

}  // namespace qb
