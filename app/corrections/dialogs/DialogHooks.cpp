/*
 * Holds one set of replaceable functions through which the correction dialogs ask and tell the
 * user. The set is built from the desktop's dialogs at first use; callers fetch it through
 * dialogHooks() and call a member. The two file choosers share a start folder kept in QSettings,
 * read before a dialog opens and written after a file is chosen.
 */
#include "app/corrections/dialogs/DialogHooks.h"

#include "app/uikit/DialogFolders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

namespace qb::corrections {

namespace {

QString filterFor(const QString& suffix) { return QStringLiteral("*.%1").arg(suffix); }

// Presets and looks are opened from and saved to the folder used last for them, else the user's
// documents, never the folder the program was started from.
constexpr auto kLastPresetFolderKey = "LastCorrectionPresetFolder";

QString startFolder()
{
    return qb::dialogStartFolder(QSettings().value(QLatin1String(kLastPresetFolderKey)).toString(),
                                 QStandardPaths::DocumentsLocation);
}

void rememberFolderOf(const QString& file)
{
    QSettings().setValue(QLatin1String(kLastPresetFolderKey), QFileInfo(file).absolutePath());
}

DialogHooks defaults()
{
    DialogHooks hooks;
    hooks.chooseOpenFile = [](QWidget* parent, const QString& title,
                              const QString& suffix) -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(parent, title, startFolder(), filterFor(suffix));
        // A cancelled dialog returns before the folder is remembered, so the next one starts where
        // this one did.
        if (file.isEmpty()) return std::nullopt;
        rememberFolderOf(file);
        return std::filesystem::path(file.toStdString());
    };
    hooks.chooseSaveFile = [](QWidget* parent, const QString& title, const QString& suffix,
                              const QString& name) -> std::optional<std::filesystem::path> {
        // A dialog object, because the static save call takes no default suffix: with "cdb", a
        // typed "Show" becomes "Show.cdb".
        QFileDialog dialog(parent, title, QDir(startFolder()).filePath(name), filterFor(suffix));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        const QString file = dialog.selectedFiles().first();
        rememberFolderOf(file);
        return std::filesystem::path(file.toStdString());
    };
    hooks.overwriteNewer = [](QWidget* parent, const QString& name) {
        QMessageBox box(QMessageBox::Warning, QObject::tr("Overwriting newer file"),
                        QObject::tr("Overwriting newer file"), QMessageBox::Ok | QMessageBox::Cancel, parent);
        box.setInformativeText(QObject::tr("Existing file %1 in database is newer than version in archive").arg(name));
        // Enter replaces the newer file; Escape or closing the box counts as Cancel and gives
        // false.
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec() == QMessageBox::Ok;
    };
    hooks.tellUser = [](QWidget* parent, const QString& message) {
        QMessageBox::warning(parent, QObject::tr("Colour correction"), message);
    };
    return hooks;
}

}  // namespace

DialogHooks& dialogHooks()
{
    static DialogHooks hooks = defaults();
    return hooks;
}

// Assigns into the same object, so references from dialogHooks() stay valid while the members set
// by a test are replaced.
void resetDialogHooks() { dialogHooks() = defaults(); }

}  // namespace qb::corrections
