#pragma once
// The questions the correction dialogs ask the user (files to open and save, overwriting a
// newer file) and the way they report a failure. The application keeps the defaults, the
// desktop's dialogs; tests install their own answers.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace qb::corrections {

struct DialogHooks {
    // A file to open of the type `suffix` (without the dot); nothing when the user cancels.
    std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& title, const QString& suffix)>
        chooseOpenFile;
    // A file to save as, of the type `suffix`, proposing `name`; nothing when the user cancels.
    std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& title, const QString& suffix,
                                                       const QString& name)>
        chooseSaveFile;
    // True replaces the newer file `name`.
    std::function<bool(QWidget* parent, const QString& name)> overwriteNewer;
    // A failure or a warning, named and explained.
    std::function<void(QWidget* parent, const QString& message)> tellUser;
};

// The hooks in force; set a member to replace that question.
DialogHooks& dialogHooks();
// Puts the desktop's dialogs back.
void resetDialogHooks();

}  // namespace qb::corrections
