// FrameTagRepair: repairs the frame tags of the QBHD movies it is given, shows its progress in
// one window and quits when the last one is done.
#include "FrameTagRepairAppDelegate.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FrameTagRepairAppDelegate delegate;
    QObject::connect(&delegate, &FrameTagRepairAppDelegate::finished, &app, [](int code) { QApplication::exit(code); });
    delegate.openFiles(app.arguments().mid(1));
    return app.exec();
}
