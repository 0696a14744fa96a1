/*
 * Finds the folder that holds the program's resources and, inside it, the file for an image asked
 * for by name. The image lookup builds on the resource path, and that on the bundle path; nothing
 * found is cached, so a path set by hand counts from the next lookup on. A mutex guards that
 * setting.
 */
#include "MainBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace qb {
namespace {

QMutex bundleMutex;
QString bundleSetting;
bool bundleSet = false;

}  // namespace

QString mainBundlePath()
{
    {
        QMutexLocker lock(&bundleMutex);
        if (bundleSet) return bundleSetting;
    }
    if (!QCoreApplication::instance()) return {};
    QDir dir(QCoreApplication::applicationDirPath());
    // The chain moves dir as it tests: /opt/App/Contents/Linux ends at /opt/App. A failed test may
    // leave dir part way up, so the fallback asks for the program's folder afresh.
    if (dir.dirName() == QLatin1String("Linux") && dir.cdUp() && dir.dirName() == QLatin1String("Contents") && dir.cdUp())
        return dir.absolutePath();
    return QCoreApplication::applicationDirPath();
}

void setMainBundlePath(const QString& path)
{
    QMutexLocker lock(&bundleMutex);
    bundleSetting = path;
    bundleSet = true;
}

QString mainBundleResourcePath()
{
    return QStringLiteral("%1/Contents/Resources/").arg(mainBundlePath());
}

QString pathForImageResource(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") ||
        name.contains(QChar(0)) || mainBundlePath().isEmpty())
        return {};
    const QDir resources(mainBundleResourcePath());
    static const char* const extensions[] = {"png", "tiff", "tif", "jpg", "jpeg", "gif", "bmp"};
    QStringList candidates;
    const QString suffix = QFileInfo(name).suffix().toLower();
    bool hasImageSuffix = false;
    for (const char* e : extensions) hasImageSuffix = hasImageSuffix || suffix == QLatin1String(e);
    // A name such as a.b, whose suffix is no image extension, is tried as a.b.png, a.b.tiff and so
    // on; the first file found wins.
    if (hasImageSuffix) candidates << name;
    else
        for (const char* e : extensions) candidates << name + QLatin1Char('.') + QLatin1String(e);
    for (const QString& candidate : candidates) {
        const QFileInfo info(resources.filePath(candidate));
        if (info.isFile()) return info.filePath();
    }
    return {};
}

}  // namespace qb
