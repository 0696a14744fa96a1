#pragma once
// The program's home, settings, caches and runtime folder moved under `root`, so that a road or a
// benchmark that runs the program reaches nothing of the user's, and its sound goes nowhere.

#include <QDir>
#include <QFile>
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
}

}  // namespace qb::shell::testing
