// The source bin keeps telling whether its clips' files are there: a clip whose card was taken
// out, or whose file was removed, is marked missing as soon as the file goes (the files are
// watched), when a conversion of it fails, and whenever the program comes back to the front.
#include "app/document/bins/ProjectBins.h"


#include "app/import/ZQSImportItem.h"
#include "app/uikit/ZQSSourceThumbnail.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <set>

namespace qb::document {

void ProjectBins::setUpSourceFileWatch()
{
    sourceFileWatcher_ = new QFileSystemWatcher(this);
    sourceFileCheck_ = new QTimer(this);
    sourceFileCheck_->setSingleShot(true);
    // A card taken out removes many files at once: one look after the last of them.
    sourceFileCheck_->setInterval(150);
    connect(sourceFileCheck_, &QTimer::timeout, this, [this] { refreshSourceAvailability(); });
    const auto later = [this] { sourceFileCheck_->start(); };
    connect(sourceFileWatcher_, &QFileSystemWatcher::fileChanged, this, later);
    connect(sourceFileWatcher_, &QFileSystemWatcher::directoryChanged, this, later);
    QAbstractItemModel* rows = widgets_.sourceBin->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, later);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, later);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [later](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) later();
        });
}

void ProjectBins::refreshSourceAvailability()
{
    QStringList present;
    for (std::size_t row = 0; row < _sourceItems.size(); ++row) {
        if (!_sourceItems[row]) continue;
        QStringList gone;
        for (const std::string& path : _sourceItems[row]->paths()) {
            const QString file = QString::fromStdString(path);
            if (QFileInfo(file).isFile())
                present << file;
            else
                gone << QFileInfo(file).fileName();
        }
        if (row < _sourceThumbnails.size() && _sourceThumbnails[row])
            _sourceThumbnails[row]->setMissing(!gone.isEmpty(),
                                               tr("Not found: %1. Put its card back, or remove the clip.")
                                                   .arg(gone.join(QStringLiteral(", "))));
    }
    if (!sourceFileWatcher_) return;
    // Watched: the files there now. A file that went stops being watched by itself.
    const std::set<QString> wanted(present.begin(), present.end());
    const QStringList watched = sourceFileWatcher_->files();
    QStringList stale, fresh;
    for (const QString& file : watched)
        if (!wanted.count(file)) stale << file;
    const std::set<QString> have(watched.begin(), watched.end());
    for (const QString& file : wanted)
        if (!have.count(file)) fresh << file;
    if (!stale.isEmpty()) sourceFileWatcher_->removePaths(stale);
    if (!fresh.isEmpty()) sourceFileWatcher_->addPaths(fresh);
}

}  // namespace qb::document
