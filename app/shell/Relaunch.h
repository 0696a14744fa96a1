#pragma once
// Restarting the program, and the export report to the maker's software host.

namespace qb::shell {

// Starts a new instance of this program and quits this one through the normal quit (which
// may be refused). False when the new instance could not be started; this one keeps running.
bool relaunch();

}  // namespace qb::shell
