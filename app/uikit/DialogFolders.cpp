#include "app/uikit/DialogFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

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

// `path` made absolute as text, nothing cleaned: ".." after a link is the kernel's to read.
QString absoluteText(const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

bool hasParentStep(const QString& path)
{
    return path.split(QLatin1Char('/')).contains(QLatin1String(".."));
}

}  // namespace

QString kernelPath(const QString& path)
{
    if (path.isEmpty()) return {};
    const QString absolute = absoluteText(path);
    // A path that is there but that realpath cannot follow (too long once its links are followed,
    // a process's root in another mount namespace) is left as written.
    const QString asWritten = hasParentStep(absolute) ? absolute : QDir::cleanPath(absolute);
    // The longest leading part that exists, as realpath reads it; what follows it is as written.
    QString existing = absolute, rest;
    for (;;) {
        if (char* real = ::realpath(QFile::encodeName(existing).constData(), nullptr)) {
            const QString resolved = QFile::decodeName(real);
            std::free(real);
            struct stat named {}, found {};
            if (::stat(QFile::encodeName(existing).constData(), &named) != 0 ||
                ::stat(QFile::encodeName(resolved).constData(), &found) != 0 || named.st_dev != found.st_dev ||
                named.st_ino != found.st_ino)
                return asWritten;
            return QDir::cleanPath(resolved + rest);
        }
        if (errno != ENOENT) return asWritten;
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) return QDir::cleanPath(absolute);
        rest = existing.mid(slash) + rest;
        existing.truncate(slash);
        if (existing.isEmpty()) existing = QStringLiteral("/");
    }
}

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {}, second {};
    const bool firstExists = ::stat(QFile::encodeName(a).constData(), &first) == 0;
    const bool secondExists = ::stat(QFile::encodeName(b).constData(), &second) == 0;
    if (firstExists && secondExists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return !firstExists && !secondExists && kernelPath(a) == kernelPath(b);
}

QString enclosingPackage(const QString& path)
{
    const QString absolute = absoluteText(path);
    // Without "..", the text cleaned walks the folders the kernel walks, links named as written.
    const QString clean = hasParentStep(absolute) ? kernelPath(absolute) : QDir::cleanPath(absolute);
    if (QString named = packageAlong(clean); !named.isEmpty()) return named;
    // A folder link may lead into a package that the path's text does not name.
    const QString resolved = kernelPath(absolute);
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
