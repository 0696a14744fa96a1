#include "app/uikit/DialogFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace qb {

QString rememberedFolder(const QString& remembered)
{
    QString folder = remembered;
    if (const QUrl url(remembered); url.isLocalFile()) folder = url.toLocalFile();
    // A relative path would be read against the working folder.
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir())
        return outsidePackages(QDir::cleanPath(folder));
    return {};
}

QString enclosingPackage(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // From the root down: the first package found holds everything below it.
    for (qsizetype end = clean.indexOf(QLatin1Char('/'), 1);; end = clean.indexOf(QLatin1Char('/'), end + 1)) {
        const QString prefix = end < 0 ? clean : clean.left(end);
        const QFileInfo info(prefix);
        const QString suffix = info.suffix().toLower();
        if ((suffix == QLatin1String("zqs") || suffix == QLatin1String("zvt")) && info.isDir()) return prefix;
        if (end < 0) return {};
    }
}

QString outsidePackages(const QString& folder)
{
    const QString package = enclosingPackage(folder);
    return package.isEmpty() ? folder : QFileInfo(package).absolutePath();
}

QString dialogStartFolder(const QString& remembered, QStandardPaths::StandardLocation fallback)
{
    if (QString folder = rememberedFolder(remembered); !folder.isEmpty()) return folder;
    const QString own = QStandardPaths::writableLocation(fallback);
    if (!own.isEmpty() && QFileInfo(own).isDir()) return own;
    return QDir::homePath();
}

}  // namespace qb
