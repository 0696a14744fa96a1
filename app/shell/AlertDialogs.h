#pragma once
// The libraries' alerts as dialogs of the program. A dialog runs on the main thread; an alert
// raised on another thread is posted there and its caller goes on without waiting.

namespace qb::shell {

// Installs both library hooks (metadata alerts and display alerts).
void installAlertDialogs();
// Removes them: alerts go back to standard error.
void removeAlertDialogs();

// Save, Don't Save or Cancel when a project window with unsaved changes closes (the desktop
// editors' question); removing it lets windows close without asking.
void installUnsavedChangesQuestion();
void removeUnsavedChangesQuestion();

}  // namespace qb::shell
