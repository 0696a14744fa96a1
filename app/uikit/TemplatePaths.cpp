/*
 * Joins the application's file paths as text under the XDG data folder, with the templates folder
 * and the preset list both built on applicationDataPath.
 */
#include "app/uikit/TemplatePaths.h"

#include "platform/Xdg.h"

namespace qb {

QString applicationDataPath()
{
    return QString::fromStdString((platform::xdgDataHome() / kApplicationBundleIdentifier).string());
}

QString templatesPath() { return applicationDataPath() + QStringLiteral("/Templates"); }

QString presetPlistPath() { return applicationDataPath() + QStringLiteral("/presets.plist"); }

}  // namespace qb
