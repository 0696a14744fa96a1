// Drag and drop in the bins: files and folders dropped on the source bin are imported, sound
// files and the codec's movies dropped on the edit bin become its entries, the edit bin's rows
// move within it and leave it with their clips for the storyboard. Files dragged from a file
// manager arrive as a URL list and count as dropped files.
#include "app/document/bins/ProjectBins.h"

#include "app/document/ProjectPageHost.h"
#include "app/document/bins/BinsHost.h"
#include "app/document/edit/EditedClipSettings.h"
#include "app/document/import/DroppedFileImport.h"
#include "app/document/bins/EditBinClipboard.h"
#include "app/document/bins/EditBinDrop.h"
#include "app/document/bins/EditBinRepresentation.h"
#include "app/document/TableCells.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"
#include "facade/QBObjCMediaPlayerFileInfo.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "libs/common/ConversionParameterKeys.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableWidget>

#include <algorithm>

namespace qb::document {

namespace {

using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using VideoClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using TitleClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;
using AudioClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio;
using qb::document::EditBinDrop;


std::optional<bool> isCodecMovie(const std::string& path)
{
    const auto info = QBObjCMediaPlayerFileInfo::CreateWithFileName(path);
    if (!info) return std::nullopt;
    unsigned code = 0;
    return info->getVideoCodecType(&code) == 0 && CodecClip::supportsCodecFourCC(code);
}

std::vector<std::string> toStd(const QStringList& list)
{
    std::vector<std::string> out;
    out.reserve(std::size_t(list.size()));
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

QByteArray bytes(const std::string& data) { return QByteArray(data.data(), qsizetype(data.size())); }

// The local files a drag names; nothing when it names no files at all (a drag of rows).
std::optional<QStringList> droppedPaths(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls()) return std::nullopt;
    QStringList paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
    return paths;
}

// A drag of rows counts only in the table it started from.
bool fromTable(const QTableWidget* table, const QObject* source)
{
    return source && (source == table || source == table->viewport());
}

// The file of an edit-bin entry of `type`; nothing for another type or an entry with no file.
std::optional<QString> entryFile(QBObjCMediaPlayerPlayListAssetEditingStoryboard* entry, unsigned type)
{
    if (!entry || entry->getType() != type) return std::nullopt;
    std::string name;
    if (auto* video = dynamic_cast<VideoClip*>(entry); video && video->getFileName(&name) == 0)
        return QString::fromStdString(name);
    if (auto* audio = dynamic_cast<AudioClip*>(entry); audio && audio->getFileName(&name) == 0)
        return QString::fromStdString(name);
    return std::nullopt;
}

// The bins' viewports hand drags to the bins; the edit bin also starts its rows' drags.
class BinDragFilter final : public QObject {
public:
    BinDragFilter(QTableWidget* table, ProjectBins* bins, bool dragsRows)
        : QObject(bins), table_(table), bins_(bins), dragsRows_(dragsRows)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Asked once per drag: the answer may open a movie, and moves come by the hundred.
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (event->type() == QEvent::DragEnter) takes_ = bins_->validateDrop(table_, e->mimeData(), e->source());
            if (takes_) e->acceptProposedAction();
            else e->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (bins_->acceptDrop(table_, e->mimeData(), dropRow(e->position().toPoint().y()), e->source()))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        // A press that follows a click at once arrives as a double click: it starts a drag too.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            pressed_ = dragsRows_ && e->button() == Qt::LeftButton && table_->rowAt(int(e->position().y())) >= 0;
            pressPoint_ = e->position().toPoint();
            return false;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return false;
            // A press that may start a drag moves no selection: the table would take the move for a
            // sweep over rows and keep only the rows swept, and the drag would carry the pressed
            // clip alone instead of every chosen one.
            if ((e->position().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance())
                return true;
            pressed_ = false;
            startDrag();
            return true;
        }
        case QEvent::MouseButtonRelease:
            pressed_ = false;
            return false;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    // The row a drop lands before: the row under the point, or the next one from its lower half.
    int dropRow(int y) const
    {
        const int row = table_->rowAt(y);
        if (row < 0) return -1;
        return y >= table_->rowViewportPosition(row) + table_->rowHeight(row) / 2 ? row + 1 : row;
    }

    void startDrag()
    {
        std::vector<int> rows;
        for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        QMimeData* mime = bins_->writeRowsWithIndexes(table_, rows);
        if (!mime) return;
        auto* drag = new QDrag(table_->viewport());
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }

    QTableWidget* table_;
    ProjectBins* bins_;
    bool dragsRows_;
    bool pressed_ = false;
    QPoint pressPoint_;
    bool takes_ = false;
};

}  // namespace

QStringList ProjectBins::editBinDragTypes()
{
    const auto typed = [](const char* name) { return QStringLiteral("application/x-") + QLatin1String(name); };
    return {QStringLiteral("text/uri-list"),
            typed(qb::transcode::kEditBinDropDataType),
            typed("QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo"),
            typed("QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD"),
            typed("QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible"),
            typed("QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio"),
            typed("QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle"),
            typed("NSNumber")};
}

void ProjectBins::setUpDrops()
{
    for (QTableWidget* table : {widgets_.sourceBin, widgets_.editBin}) {
        table->setAcceptDrops(true);
        table->viewport()->setAcceptDrops(true);
        // The bins decide every drag; the view's own moves of items would bypass them.
        table->setDragEnabled(false);
        table->setDragDropMode(QAbstractItemView::DropOnly);
        table->viewport()->installEventFilter(new BinDragFilter(table, this, table == widgets_.editBin));
    }
}

QMimeData* ProjectBins::writeRowsWithIndexes(QTableWidget* table, const std::vector<int>& rows)
{
    if (table != widgets_.editBin) return nullptr;
    std::vector<std::size_t> dragged;
    for (int row : rows)
        if (row >= 0 && std::size_t(row) < _editBinItems.size()) dragged.push_back(std::size_t(row));
    std::sort(dragged.begin(), dragged.end());
    dragged.erase(std::unique(dragged.begin(), dragged.end()), dragged.end());
    if (dragged.empty()) return nullptr;

    qb::Array numbers, clips;
    for (std::size_t row : dragged) {
        numbers.emplace_back(static_cast<unsigned long long>(row));
        QBObjCMediaPlayerPlayListAssetEditingStoryboard* entry = _editBinItems[row].get();
        if (!entry) {
            qWarning("No Video AEPL found in Source Bin ERROR!");
            continue;
        }
        std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> representation;
        if (auto* codec = dynamic_cast<CodecClip*>(entry)) {
            representation = qb::document::codecClipRepresentation(*codec);
        } else {
            // A title dragged out leaves nothing selected: the storyboard takes the title alone.
            if (dynamic_cast<TitleClip*>(entry)) table->clearSelection();
            representation = qb::document::plainRepresentation(*entry);
        }
        if (!representation) continue;
        const auto tree = representation->serialize();
        if (std::optional<qb::Array> element = tree ? tree->array() : std::nullopt)
            clips.emplace_back(std::move(*element));
    }
    const std::optional<std::string> rowsData = EditBinDrop::rowsData(dragged);
    const std::optional<std::string> object =
        qb::facade::pasteboardData(qb::Array{qb::Value(std::move(numbers)), qb::Value(std::move(clips))},
                                   qb::facade::kEditBinDropObjectType);
    if (!rowsData || !object) {
        qWarning("The dragged clips could not be written.");
        return nullptr;
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(qb::document::kEditBinDropDataMimeType), bytes(*rowsData));
    mime->setData(QString::fromLatin1(qb::facade::kEditBinDropObjectMimeType), bytes(*object));
    return mime;
}

bool ProjectBins::validateDrop(QTableWidget* table, const QMimeData* mime, const QObject* source)
{
    if (!mime) return false;
    const std::optional<QStringList> paths = droppedPaths(mime);
    // Projects are opened by the window they are dropped on, not imported as media.
    if (paths && !paths->isEmpty() &&
        std::all_of(paths->begin(), paths->end(),
                    [this](const QString& p) { return !host_.packageOfPath(p).isEmpty(); }))
        return false;
    if (table == widgets_.sourceBin) return paths.has_value();
    if (table != widgets_.editBin) return false;
    if (paths) return EditBinDrop::editBinTakesFiles(toStd(*paths), isCodecMovie);
    const QString type = QString::fromLatin1(qb::document::kEditBinDropDataMimeType);
    if (!fromTable(table, source) || !mime->hasFormat(type)) return false;
    const QByteArray data = mime->data(type);
    return EditBinDrop::rowsFromData(std::string_view(data.constData(), std::size_t(data.size())), _editBinItems.size())
        .has_value();
}

bool ProjectBins::acceptDrop(QTableWidget* table, const QMimeData* mime, int row, const QObject* source)
{
    if (!mime) return false;
    if (const std::optional<QStringList> paths = droppedPaths(mime)) {
        if (table == widgets_.editBin) {
            addDroppedEditBinFiles(*paths);
            return true;
        }
        if (table != widgets_.sourceBin) return false;
        // A single folder without camera files may still be a card of another camera.
        const bool oneFolder = paths->size() == 1 && QFileInfo(paths->front()).isDir();
        QList<QUrl> dropped;
        for (const QString& path : *paths) dropped << QUrl::fromLocalFile(path);
        // Walked by the import, off the main thread: a card of many files holds no window.
        DroppedFileImport::DropWalk walk = [files = toStd(*paths), types = toStd(_allowableTypes)](
                                             const std::function<bool()>& watch) {
            return EditBinDrop::flattenedFilePaths(files, types, isCodecMovie, watch);
        };
        // Even with nothing to import, the user hears what was dropped in vain.
        import_->importDroppedFiles(oneFolder ? QUrl::fromLocalFile(paths->front()).toString() : QString(),
                                 std::move(walk), dropped);
        return true;
    }
    // Rows moved within the edit bin; rows of another bin or program name other clips.
    const QString type = QString::fromLatin1(qb::document::kEditBinDropDataMimeType);
    if (table != widgets_.editBin || !fromTable(table, source) || !mime->hasFormat(type)) return false;
    const QByteArray data = mime->data(type);
    std::string error;
    const std::optional<std::vector<std::size_t>> rows = EditBinDrop::rowsFromData(
        std::string_view(data.constData(), std::size_t(data.size())), _editBinItems.size(), &error);
    if (!rows) {
        qWarning("Drop refused: %s", error.c_str());
        return false;
    }
    moveEditBinRows(*rows, row < 0 ? _editBinItems.size() : std::size_t(row));
    page_.setDocumentModified(true);
    return true;
}

std::optional<QStringList> ProjectBins::createFlattenedFilePathsForDrop(const QStringList& paths,
                                                                          const QStringList& extensions)
{
    const auto files = EditBinDrop::flattenedFilePaths(toStd(paths), toStd(extensions), isCodecMovie);
    if (!files) return std::nullopt;
    QStringList out;
    for (const std::string& file : *files) out << QString::fromStdString(file);
    return out;
}

void ProjectBins::addDroppedEditBinFiles(const QStringList& paths)
{
    std::vector<std::string> extensions = qb::document::editBinDropExtensions();
    const auto files = EditBinDrop::flattenedFilePaths(toStd(paths), extensions, isCodecMovie);
    if (!files) return;
    const EditBinDrop::EditBinFiles split = EditBinDrop::editBinFiles(*files);
    const auto held = [this](const std::string& path, unsigned type) {
        const QString file = QString::fromStdString(path);
        return std::any_of(_editBinItems.begin(), _editBinItems.end(), [&](const auto& entry) {
            const std::optional<QString> name = entryFile(entry.get(), type);
            return name && name->compare(file, Qt::CaseInsensitive) == 0;
        });
    };
    for (const std::string& movie : split.movies) {
        if (held(movie, CodecClip::kType)) continue;
        if (auto clip = createAeplFromFileName(QString::fromStdString(movie), false, CodecClip::kType, nullptr))
            addClip(std::move(clip));
    }
    for (const std::string& sound : split.audio) {
        if (held(sound, kAudioItem)) continue;
        QString error;
        if (auto clip = createAeplFromFileName(QString::fromStdString(sound), false, kAudioItem, &error))
            addClip(std::move(clip));
        else if (!error.isEmpty())
            qWarning("%s", qPrintable(error));
    }
}

void ProjectBins::moveEditBinRows(const std::vector<std::size_t>& rows, std::size_t dropRow)
{
    const std::vector<std::size_t> order = EditBinDrop::reorderedRows(_editBinItems.size(), rows, dropRow);
    std::vector<std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>> items;
    items.reserve(order.size());
    for (std::size_t from : order) items.push_back(std::move(_editBinItems[from]));
    _editBinItems = std::move(items);
    // Every row has its controller; should they ever differ the rows stay as they are.
    if (_editBinCells.size() == order.size()) {
        std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>> cells;
        cells.reserve(order.size());
        for (std::size_t from : order) cells.push_back(std::move(_editBinCells[from]));
        _editBinCells = std::move(cells);
    }
    if (_currentEditItem) {
        const auto at = std::find(_editBinItems.begin(), _editBinItems.end(), _currentEditItem);
        if (editRoom_) editRoom_->setSelectedEditRow(at == _editBinItems.end() ? -1 : int(at - _editBinItems.begin()));
    }

    // The rows' views go back in the new order; the holders of the old rows go with them.
    QTableWidget* table = widgets_.editBin;
    table->clearSelection();
    std::vector<std::pair<QWidget*, QSize>> views;
    for (const auto& cell : _editBinCells) {
        QWidget* view = cell ? cell->view() : nullptr;
        if (!view) continue;
        views.emplace_back(view, view->minimumSize());
        view->setParent(nullptr);
    }
    table->setRowCount(0);
    for (const auto& [view, size] : views) {
        view->resize(size);
        qb::document::appendCellRow(table, view);
    }
}

}  // namespace qb::document
