// FrameTagRepair: repairs the frame tags of the QBHD movies it is given, shows its progress in
// one window and quits when the last one is done.
#include "FrameTagRepairAppDelegate.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FrameTagRepairAppDelegate delegate;
    QObject::connect(&delegate, &FrameTagRepairAppDelegate::finished, &app, [](int code) { QApplication::exit(code); });
    // Shown at once: without paths it waits for files opened with it (or for the user to close it).
    delegate.window()->show();
    delegate.openFiles(app.arguments().mid(1));
    const int code = app.exec();
    return code == 0 && delegate.allRepaired() ? 0 : 1;
}
