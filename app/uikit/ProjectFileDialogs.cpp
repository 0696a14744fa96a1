#include "app/uikit/ProjectFileDialogs.h"

#include "app/uikit/DialogFolders.h"

#include "libs/common/PackageWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>

#include <algorithm>

namespace qb {

namespace {

bool isPackage(const QString& path)
{
    return !path.isEmpty() && enclosingPackage(path) == QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Calls `entered` with each folder the panel comes to show, however it came there (a double-click,
// a typed path, the history, the panel's own accept): its model is told of them all. After the
// change, not inside it.
template <typename Panel>
void watchFolders(Panel* panel)
{
    if (auto* model = panel->template findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::rootPathChanged, panel,
                         [panel](const QString& folder) { panel->entered(folder); }, Qt::QueuedConnection);
}

QString withProjectSuffix(QString path)
{
    if (!path.endsWith(QLatin1String(".zqs"), Qt::CaseInsensitive)) path += QStringLiteral(".zqs");
    return path;
}

// What the panel holds, as a whole path with the project's suffix (a name is in its folder), read
// as the kernel will write it: "shortcut/../New.zqs" is beside where the link leads.
QString pickedPackage(const QFileDialog& panel, const QString& picked)
{
    return kernelPath(panel.directory().absoluteFilePath(withProjectSuffix(picked)));
}

}  // namespace

// The desktop's own dialogs would walk into packages: ours are Qt's, which tell us where they go.
ProjectOpenPanel::ProjectOpenPanel(QWidget* parent, const QString& folder)
    : QFileDialog(parent, QObject::tr("Open"), outsidePackages(folder))
{
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilter(QObject::tr("Projects and templates (*.zqs *.zvt *.zvtz)"));
    watchFolders(this);
}

void ProjectOpenPanel::entered(const QString& folder)
{
    const QString package = enclosingPackage(folder);
    if (package.isEmpty() || !isVisible()) return;
    if (isPackage(folder)) {
        chosen_ = {package};
        QDialog::accept();
        return;
    }
    // Deeper inside one (the history, a typed path): its inside is no place to show.
    setDirectory(QFileInfo(package).absolutePath());
}

void ProjectOpenPanel::accept()
{
    // The dialog's own accept enters a folder that is picked or typed; a package is the answer.
    const QStringList picked = selectedFiles();
    if (!picked.isEmpty() && std::all_of(picked.begin(), picked.end(), isPackage)) {
        chosen_ = picked;
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

ProjectSavePanel::ProjectSavePanel(QWidget* parent, const QString& title, const QString& folder, const QString& name)
    : QFileDialog(parent, title)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(QObject::tr("Projects (*.zqs)"));
    setDefaultSuffix(QStringLiteral("zqs"));
    // Folder and name apart: a path naming an existing package would be entered, not offered.
    setDirectory(outsidePackages(folder));
    selectFile(withProjectSuffix(name));
    watchFolders(this);
}

QString ProjectSavePanel::chosenPath() const
{
    if (!chosen_.isEmpty()) return chosen_;
    const QStringList picked = selectedFiles();
    return picked.isEmpty() ? QString() : pickedPackage(*this, picked.front());
}

void ProjectSavePanel::entered(const QString& folder)
{
    // A package double-clicked or typed is offered as the name to save over, from its folder.
    const QString package = enclosingPackage(folder);
    if (package.isEmpty() || !isVisible()) return;
    setDirectory(QFileInfo(package).absolutePath());
    selectFile(package);
}

void ProjectSavePanel::accept()
{
    const QStringList picked = selectedFiles();
    if (picked.size() != 1) return QFileDialog::accept();
    const QString path = pickedPackage(*this, picked.front());
    if (const QString holder = enclosingPackage(QFileInfo(path).absolutePath()); !holder.isEmpty()) {
        QMessageBox::warning(this, windowTitle(),
                             QObject::tr("\"%1\" cannot be saved inside the project \"%2\": a project is one file. "
                                         "Choose a folder outside it.")
                                 .arg(QFileInfo(path).fileName(), QFileInfo(holder).fileName()));
        setDirectory(QFileInfo(holder).absolutePath());
        return;
    }
    // Qt's own accept passes over a name longer than the folder takes without a word, and one
    // longer in bytes than in letters is not caught at all.
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (const std::size_t longest = longestPackageName(QFile::encodeName(info.absolutePath()).toStdString());
        std::size_t(name.size()) > longest) {
        const QString shown = info.fileName().size() > 60 ? info.fileName().left(40) + QChar(0x2026) + QStringLiteral(".zqs")
                                                           : info.fileName();
        QMessageBox::warning(this, windowTitle(),
                             QObject::tr("The name \"%1\" is too long: its folder takes names of at most %2 bytes, "
                                         "and this one has %3 (accented letters and other scripts take two to four "
                                         "bytes each). Choose a shorter name.")
                                 .arg(shown)
                                 .arg(longest)
                                 .arg(name.size()));
        return;
    }
    if (isPackage(path)) {
        // Qt's own accept would walk into it: the question it asks of a file, asked of the package.
        if (QMessageBox::warning(this, windowTitle(),
                                 QObject::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        chosen_ = path;
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

QStringList runProjectOpenPanel(QWidget* parent, const QString& folder)
{
    ProjectOpenPanel panel(parent, folder);
    if (panel.exec() != QDialog::Accepted) return {};
    return panel.chosenPaths();
}

QString runProjectSavePanel(QWidget* parent, const QString& title, const QString& folder, const QString& name)
{
    ProjectSavePanel panel(parent, title, folder, name);
    if (panel.exec() != QDialog::Accepted) return {};
    return panel.chosenPath();
}

}  // namespace qb
