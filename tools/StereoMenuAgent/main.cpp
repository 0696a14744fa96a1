// StereoMenuAgent: the codec's stereo view and decode switches in the system tray.
#include "StereoMenuAgentAppDelegate.h"
#include "SystemServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSystemTrayIcon>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Closing the version window must not end an agent that lives in the tray.
    app.setQuitOnLastWindowClosed(false);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        std::fprintf(stderr, "StereoMenuAgent: the desktop has no system tray; the status item cannot be seen\n");
    // The tray and clock stand before the delegate, which holds their addresses, so they outlive
    // it.
    qb::agent::TrayStatusItem tray;
    qb::agent::SystemAgentClock clock;
    qb::agent::StereoMenuAgentAppDelegate delegate(
        {&tray, &clock, [](const QUrl& url) { QDesktopServices::openUrl(url); }});
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
