#include "app/corrections/dialogs/DialogHooks.h"

#include <QFileDialog>
#include <QMessageBox>

namespace qb::corrections {

namespace {

QString filterFor(const QString& suffix) { return QStringLiteral("*.%1").arg(suffix); }

DialogHooks defaults()
{
    DialogHooks hooks;
    hooks.chooseOpenFile = [](QWidget* parent, const QString& title,
                              const QString& suffix) -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(parent, title, QString(), filterFor(suffix));
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    hooks.chooseSaveFile = [](QWidget* parent, const QString& title, const QString& suffix,
                              const QString& name) -> std::optional<std::filesystem::path> {
        QFileDialog dialog(parent, title, name, filterFor(suffix));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().first().toStdString());
    };
    hooks.overwriteNewer = [](QWidget* parent, const QString& name) {
        QMessageBox box(QMessageBox::Warning, QObject::tr("Overwriting newer file"),
                        QObject::tr("Overwriting newer file"), QMessageBox::Ok | QMessageBox::Cancel, parent);
        box.setInformativeText(QObject::tr("Existing file %1 in database is newer than version in archive").arg(name));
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

void resetDialogHooks() { dialogHooks() = defaults(); }

}  // namespace qb::corrections
