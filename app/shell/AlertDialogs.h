#pragma once
// The libraries' alerts as dialogs of the program. A dialog runs on the main thread; an alert
// raised on another thread is posted there and its caller goes on without waiting.

namespace qb::shell {

// Installs both library hooks (metadata alerts and display alerts).
void installAlertDialogs();
// Removes them: alerts go back to standard error.
void removeAlertDialogs();

}  // namespace qb::shell
