#include "app/shell/Relaunch.h"

#include "app/shell/ZVQSApplication.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

#include <QCoreApplication>
#include <QProcess>

namespace qb::shell {

namespace {

ProcessStarter& starter()
{
    static ProcessStarter theStarter;
    return theStarter;
}

bool startProcess(const QString& program, const QStringList& arguments)
{
    if (starter()) return starter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

}  // namespace

void setRelaunchStarter(ProcessStarter s) { starter() = std::move(s); }

bool relaunch(QObject* sender)
{
    // Asked before the start, so that a refused quit does not leave two instances behind.
    if (auto* delegate = Zorvi_Quorbeam_StudioAppDelegate::instance(); delegate && !delegate->applicationCanTerminate())
        return false;
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty()) return false;
    // No arguments: the files this instance was started with were opened already (a movie would
    // be imported twice); the new instance opens the last project as any plain start does.
    if (!startProcess(program, {})) {
        qWarning("The studio could not be started again from %s; this one keeps running.", qPrintable(program));
        return false;
    }
    if (auto* app = qobject_cast<ZVQSApplication*>(QCoreApplication::instance()))
        app->terminate(sender);
    else
        QCoreApplication::quit();
    return true;
}

}  // namespace qb::shell
