#pragma once
// Where the application keeps its own files: one folder named by the bundle identifier under
// the user's data folder, holding the installed templates and the user's preset list.

#include <QString>

namespace qb {

inline constexpr const char* kApplicationBundleIdentifier = "com.zorvi.quorbeamStudio";

// $XDG_DATA_HOME/com.zorvi.quorbeamStudio
QString applicationDataPath();
// applicationDataPath() + "/Templates"
QString templatesPath();
// applicationDataPath() + "/presets.plist"
QString presetPlistPath();

}  // namespace qb
