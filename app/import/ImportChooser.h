#pragma once
// The one place where the import asks the user for a file: relinking a clip whose file moved
// and choosing a clip for the pairing window. The application's panels answer by default; tests
// install a chooser of their own.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb {

struct FileChoice {
    std::string title;    // window title; "Find Missing File: " and a name shows the relink panel
    std::string message;  // shown above the files
    std::string prompt;   // the accept button's title
    std::vector<std::string> extensions;  // allowed extensions without dots, any case; empty: any
    bool relink = false;  // the relink panel, with the missing file's details
};

// The chosen file's path, or nothing when the user cancelled.
using FileChooser = std::function<std::optional<std::string>(const FileChoice&)>;

// An empty chooser restores the application's panels. Main thread only.
void setFileChooser(FileChooser chooser);
std::optional<std::string> chooseFile(const FileChoice& choice);

}  // namespace qb
