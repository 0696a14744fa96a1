#pragma once
// The libraries' alerts as dialogs of the program. A dialog runs on the main thread; an alert
// raised on another thread is posted there and its caller goes on without waiting.

namespace qb::shell {

// Installs both library hooks (metadata alerts and display alerts).
void installAlertDialogs();
// Removes them: alerts go back to standard error.
void removeAlertDialogs();

// The desktop editors' questions about a project: Save, Don't Save or Cancel when a window with
// unsaved changes closes; Save Anyway, Save As or Cancel when a save would replace what another
// program saved since; Open Anyway or Cancel when a project being opened is open in another
// program. Removed, windows close without asking, such saves are refused and such projects open.
void installProjectQuestions();
void removeProjectQuestions();

}  // namespace qb::shell
