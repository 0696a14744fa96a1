// The Help items of the project window: the support page, the installed manual, and the two
// tutorials run again.
#include "app/document/ZQSController.h"

#include "libs/metadata/AlertHook.h"

#include <QDesktopServices>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr const char* kSupportPath = "/studiosupport";
// Installed with the application, under one of the data folders.
constexpr const char* kManualFile = "Applications/Zorvi/Documentation/Studio Manual.pdf";

}  // namespace

QUrl ZQSController::supportPageAddress()
{
    const QUrl host(QSettings().value(kWebHostKey).toString().trimmed());
    // Only a web address: a setting naming a file or another scheme opens nothing.
    if (!host.isValid() || host.host().isEmpty() ||
        (host.scheme() != QLatin1String("https") && host.scheme() != QLatin1String("http")))
        return {};
    return host.resolved(QUrl(QString::fromLatin1(kSupportPath)));
}

QString ZQSController::manualPath()
{
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, QString::fromLatin1(kManualFile));
}

void ZQSController::showHelp(int tag)
{
    if (tag == 1) {
        const QUrl page = supportPageAddress();
        // The menu offers the item only with an address; this is for a call from elsewhere.
        if (page.isEmpty())
            qb::showAlert(tr("The support page is not available\nThis copy of the program has no support web "
                             "site. Visit the maker's web site in your browser for help.")
                              .toStdString());
        else if (!QDesktopServices::openUrl(page))
            qb::showAlert(tr("The support page could not be opened\nNo web browser opened %1. Open that address in "
                             "your browser.")
                              .arg(page.toString())
                              .toStdString());
    } else if (tag == 0) {
        const QString manual = manualPath();
        if (manual.isEmpty())
            qb::showAlert(tr("The user manual is not installed\nInstall the program's documentation to read it.")
                              .toStdString());
        else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
            qb::showAlert(tr("The user manual could not be opened\nNo program opened %1. Open it with a PDF "
                             "viewer.")
                              .arg(manual)
                              .toStdString());
    }
}

void ZQSController::showImportTutorial(QObject*)
{
    QSettings settings;
    settings.setValue(kSeenImportTutorialKey, false);
    settings.sync();
    showImportTutorialIfNeeded();
}

void ZQSController::showEditTutorial(QObject*)
{
    QSettings settings;
    settings.setValue(kSeenEditTutorialKey, false);
    settings.sync();
    // The edit tutorial follows the template the browser loads.
    loadTemplate(nullptr);
}
