/*
 * Turns a list of paths into one request to the file-manager service on the session bus, and falls
 * back to opening folders. The fallback runs at once when there is no bus connection, or later
 * when the reply is an error. Both ways use the same cleaned list of absolute paths.
 */
#include "app/document/RevealInFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace qb {

namespace {

void openFolders(const QStringList& paths) {
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        // Three files in two folders open two folders, in the order first met.
        if (!folders.contains(folder)) folders.push_back(folder);
    }
    for (const QString& folder : folders) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace

void revealInFileManager(const QStringList& given) {
    QStringList paths;
    // Another process resolves the URIs, so a path relative to this one's working directory would
    // not do.
    for (const QString& path : given)
        if (!path.isEmpty()) paths.push_back(QFileInfo(path).absoluteFilePath());
    if (paths.isEmpty()) return;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolders(paths);
        return;
    }
    QStringList uris;
    for (const QString& path : paths) uris.push_back(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    // Asynchronous: starting a file manager through the bus can take seconds.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The paths are captured by value because the reply arrives after this function has returned.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [paths](QDBusPendingCallWatcher* w) {
        if (QDBusPendingReply<>(*w).isError()) openFolders(paths);
        w->deleteLater();
    });
}

}  // namespace qb
