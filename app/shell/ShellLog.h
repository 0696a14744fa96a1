#pragma once
// The program shell's diagnostics, for developers: QT_LOGGING_RULES="qb.shell.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)
