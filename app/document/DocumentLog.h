#pragma once
// The project window's diagnostics, for developers: QT_LOGGING_RULES="qb.document.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDocument)
