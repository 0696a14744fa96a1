#pragma once
// The program's home, settings, caches and runtime folder moved under `root`, so that a road or a
// benchmark that runs the program reaches nothing of the user's, and its sound goes nowhere. It
// may be called again to give what runs next a new home.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QtGlobal>

namespace qb::shell::testing {

inline void usePrivateHome(const QString& root)
{
    for (const char* folder : {".config", ".local/share", ".cache", "runtime", "nodata"}) QDir(root).mkpath(folder);
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/.cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    qputenv("XDG_DATA_DIRS", (root + "/nodata").toUtf8());
    qputenv("ALSOFT_DRIVERS", "null");
    // QSettings takes its folder from the environment once, at its first use: a second home moves
    // it by hand.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, root + "/.config");
}

}  // namespace qb::shell::testing
