#pragma once
// The application's bundle: a folder whose Contents/Resources holds the images and scripts the
// program ships. The program sits in Contents/Linux of it; tests and tools set it themselves.

#include <QString>

namespace qb {

// Without a setting: the folder two above the program when it sits in "Contents/Linux",
// otherwise the program's own folder; empty without a QCoreApplication.
QString mainBundlePath();
void setMainBundlePath(const QString& path);
// mainBundlePath() followed by "/Contents/Resources/".
QString mainBundleResourcePath();

// The file of a shipped image, found by its name with or without an image extension; empty when
// there is none, or when the name would leave the resource folder.
QString pathForImageResource(const QString& name);

}  // namespace qb
