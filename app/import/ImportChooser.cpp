/*
 * Asks the user for one existing file and hands back its path, or nothing on cancel. A request
 * goes to the installed chooser if there is one, otherwise to modal panels built here for that
 * single call. The plain panel and the relink panel are set up and read by the same two helpers,
 * so filters and results behave alike in both.
 */
#include "app/import/ImportChooser.h"

#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/RelinkAccessory.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace qb {

namespace {

// Built on first use, so a chooser can be installed even during static initialisation.
FileChooser& installed()
{
    static FileChooser chooser;
    return chooser;
}

void configure(QBOpenSavePanel& panel, const FileChoice& choice)
{
    panel.setFileMode(QFileDialog::ExistingFile);
    if (!choice.title.empty()) panel.setWindowTitle(QString::fromStdString(choice.title));
    if (!choice.prompt.empty()) panel.setOKButtonTitle(QString::fromStdString(choice.prompt));
    if (!choice.extensions.empty()) {
        QStringList patterns;
        // Each extension is listed in both cases: "mp4" gives "*.mp4 *.MP4".
        for (const auto& e : choice.extensions) {
            patterns << QStringLiteral("*.") + QString::fromStdString(e).toLower();
            patterns << QStringLiteral("*.") + QString::fromStdString(e).toUpper();
        }
        panel.setNameFilter(patterns.join(QLatin1Char(' ')));
    }
}

std::optional<std::string> chosen(const QBOpenSavePanel& panel)
{
    const QStringList files = panel.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.front().toStdString();
}

std::optional<std::string> applicationPanels(const FileChoice& choice)
{
    if (choice.relink) {
        // The relink panel: the file dialog sits inside the accessory with the file's details.
        QDialog dialog;
        dialog.setWindowTitle(QString::fromStdString(choice.title));
        auto* accessory = new RelinkAccessory(&dialog);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(accessory);
        accessory->clipRelinkFilePath()->setText(QString::fromStdString(choice.message));
        configure(*accessory->panel(), choice);
        // The embedded panel ends the outer dialog with its own result code; without this, exec
        // would keep waiting after the user had picked a file.
        QObject::connect(accessory->panel(), &QDialog::finished, &dialog, &QDialog::done);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return chosen(*accessory->panel());
    }
    QBOpenSavePanel panel;
    configure(panel, choice);
    if (!choice.message.empty()) panel.setLabelText(QFileDialog::LookIn, QString::fromStdString(choice.message));
    if (panel.exec() != QDialog::Accepted) return std::nullopt;
    return chosen(panel);
}

}  // namespace

void setFileChooser(FileChooser chooser) { installed() = std::move(chooser); }

std::optional<std::string> chooseFile(const FileChoice& choice)
{
    // An empty std::function tests false, which selects the panels.
    if (const FileChooser& chooser = installed()) return chooser(choice);
    return applicationPanels(choice);
}

}  // namespace qb
