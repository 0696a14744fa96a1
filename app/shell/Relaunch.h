#pragma once
// Restarting the program.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace qb::shell {

// Starts `program` with `arguments` as a process of its own; false when it did not start.
using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

// Tests put a starter of their own here; an empty one restores QProcess::startDetached.
void setRelaunchStarter(ProcessStarter starter);

// Starts a new instance of this program and quits this one through the normal quit. The quit
// is asked first: while it would be refused (a firmware update runs) nothing is started. False
// when nothing was started; this instance then keeps running.
bool relaunch(QObject* sender = nullptr);

}  // namespace qb::shell
