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

namespace {

// The outermost package that the clean absolute path's own text names; empty when none.
QString packageAlong(const QString& clean)
{
    // From the root down: the first package found holds everything below it.
    for (qsizetype end = clean.indexOf(QLatin1Char('/'), 1);; end = clean.indexOf(QLatin1Char('/'), end + 1)) {
        const QString prefix = end < 0 ? clean : clean.left(end);
        const QFileInfo info(prefix);
        const QString suffix = info.suffix().toLower();
        if ((suffix == QLatin1String("zqs") || suffix == QLatin1String("zvt")) && info.isDir()) return prefix;
        if (end < 0) return {};
    }
}

// The clean absolute path with the links of its existing part resolved; the part that does not
// exist yet (a name about to be saved) as written.
QString resolvedPath(const QString& clean)
{
    QString existing = clean, rest;
    for (;;) {
        if (const QString canonical = QFileInfo(existing).canonicalFilePath(); !canonical.isEmpty())
            return canonical == QLatin1String("/") ? rest : canonical + rest;
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) return clean;
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
    }
}

}  // namespace

QString enclosingPackage(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QString named = packageAlong(clean); !named.isEmpty()) return named;
    // A folder link may lead into a package that the path's text does not name.
    const QString resolved = resolvedPath(clean);
    return resolved == clean ? QString() : packageAlong(resolved);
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
