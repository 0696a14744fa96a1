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
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir()) return QDir::cleanPath(folder);
    return {};
}

QString dialogStartFolder(const QString& remembered, QStandardPaths::StandardLocation fallback)
{
    if (QString folder = rememberedFolder(remembered); !folder.isEmpty()) return folder;
    const QString own = QStandardPaths::writableLocation(fallback);
    if (!own.isEmpty() && QFileInfo(own).isDir()) return own;
    return QDir::homePath();
}

}  // namespace qb
