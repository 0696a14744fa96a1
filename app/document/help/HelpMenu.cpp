// The Help items of the project window: the support page, the installed manual, and the two
// tutorials run again.
#include "app/document/help/HelpMenu.h"

#include "libs/metadata/AlertHook.h"

#include <QAction>
#include <QDesktopServices>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr const char* kSupportPath = "/studiosupport";
// Installed with the application, under one of the data folders.
constexpr const char* kManualFile = "Applications/Zorvi/Documentation/Studio Manual.pdf";

}  // namespace

namespace qb::document {

HelpMenu::HelpMenu(TutorialSettings settings, ProjectPageHost& host, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), host_(host)
{
}

QUrl HelpMenu::supportPageAddress()
{
    const QUrl host(QSettings().value(kWebHostKey).toString().trimmed());
    // Only a web address: a setting naming a file or another scheme opens nothing.
    if (!host.isValid() || host.host().isEmpty() ||
        (host.scheme() != QLatin1String("https") && host.scheme() != QLatin1String("http")))
        return {};
    return host.resolved(QUrl(QString::fromLatin1(kSupportPath)));
}

QString HelpMenu::manualPath()
{
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, QString::fromLatin1(kManualFile));
}

void HelpMenu::showHelp(Help which)
{
    if (which == Help::SupportPage) {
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
    } else {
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

void HelpMenu::showImportTutorial() { runAgain(settings_.seenImport, Tutorial::Import); }

// The edit tutorial follows the template the browser loads: its run opens the browser.
void HelpMenu::showEditTutorial() { runAgain(settings_.seenEdit, Tutorial::Edit); }

void HelpMenu::runAgain(const QString& seenKey, Tutorial which)
{
    QSettings settings;
    settings.setValue(seenKey, false);
    settings.sync();
    host_.runTutorial(which);
}

QString HelpMenu::unavailableReason(const QString& command)
{
    if (command == QLatin1String("showSupportPage"))
        return supportPageAddress().isEmpty()
                   ? tr("No help web site is set for this copy of the program, so there is no support page to open.")
                   : QString();
    if (command == QLatin1String("showHelp"))
        return manualPath().isEmpty() ? tr("The user manual is not installed on this computer.") : QString();
    return {};
}

std::optional<bool> HelpMenu::validate(const QString& command, QAction* item) const
{
    if (command != QLatin1String("showSupportPage") && command != QLatin1String("showHelp")) return std::nullopt;
    const bool page = command == QLatin1String("showSupportPage");
    const bool there = page ? !supportPageAddress().isEmpty() : !manualPath().isEmpty();
    if (item) {
        item->setEnabled(there);
        // A greyed item says why, on hover and in the window's status line.
        const QString why = there ? QString() : unavailableReason(command);
        item->setToolTip(why.isEmpty() ? QString(item->text()).remove(QLatin1Char('&')) : why);
        item->setStatusTip(why);
    }
    return there;
}

}  // namespace qb::document
