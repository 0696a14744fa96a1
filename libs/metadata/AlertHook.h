#pragma once
// How the library tells the user of an error it cannot hand back: the application installs a
// hook (a dialog on its main thread); without one the text goes to standard error.

#include <functional>
#include <string>

namespace qb {

using AlertHook = std::function<void(const std::string& informativeText)>;

// Installs (or, with an empty function, removes) the process-wide hook.
void setAlertHook(AlertHook hook);
void showAlert(const std::string& informativeText);

// An alert with a long part (a list of files, say) kept behind a Details button. Without a
// hook of this kind the details follow the text, after an empty line, through the plain hook.
using DetailedAlertHook = std::function<void(const std::string& informativeText, const std::string& details)>;
void setDetailedAlertHook(DetailedAlertHook hook);
// Empty details make a plain alert.
void showAlert(const std::string& informativeText, const std::string& details);

}  // namespace qb
