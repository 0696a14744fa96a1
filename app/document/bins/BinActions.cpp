// The commands on the selected rows of the import list and the edit bin: delete, clear, reveal,
// pairing two single-eye clips into a stereo item and splitting one, a clip's play-all-frames
// flag, and the removal of the edit-bin source being edited.
#include "app/document/bins/ProjectBins.h"

#include "app/document/ListKeyFilter.h"
#include "app/document/ListRowKeys.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/BinsHost.h"
#include "app/document/RevealInFileManager.h"
#include "app/document/TableSelection.h"
#include "app/import/ZQSClipMatcher.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "libs/metadata/AlertHook.h"
#include "libs/transcode/QBConversionPipe.h"

#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <set>
#include <tuple>

namespace qb::document {

namespace {

// The file a revealable edit-bin source plays: audio-file and codec-clip sources only.
std::optional<std::string> revealablePath(QBObjCMediaPlayerPlayListAssetEditingStoryboard* item)
{
    std::string path;
    if (item->getType() == kAudioItem) {
        auto* audio = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio*>(item);
        if (audio && audio->getFileName(&path) == 0) return path;
    } else if (item->getType() == kCodecClipItem) {
        auto* clip = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(item);
        if (clip && clip->getFileName(&path) == 0) return path;
    }
    return std::nullopt;
}

}  // namespace

// The row goes from the table before its cell is destroyed, so the table never shows a
// cell of another row.
void ProjectBins::removeSourceRow(int row)
{
    if (row < 0 || std::size_t(row) >= _sourceItems.size()) return;
    if (row < widgets_.sourceBin->rowCount()) widgets_.sourceBin->removeRow(row);
    _sourceItems.erase(_sourceItems.begin() + row);
    if (std::size_t(row) < _sourceThumbnails.size()) _sourceThumbnails.erase(_sourceThumbnails.begin() + row);
}

void ProjectBins::removeEditBinRow(int row)
{
    if (row < 0 || std::size_t(row) >= _editBinItems.size()) return;
    if (row < widgets_.editBin->rowCount()) widgets_.editBin->removeRow(row);
    _editBinItems.erase(_editBinItems.begin() + row);
    if (std::size_t(row) < _editBinCells.size()) _editBinCells.erase(_editBinCells.begin() + row);
}

void ProjectBins::removeEditBinClip(int row)
{
    if (row < 0 || std::size_t(row) >= _editBinItems.size()) return;
    // The player, the trim bar and the time boxes must not keep showing a clip that is gone.
    if (_currentEditItem && _currentEditItem == _editBinItems[std::size_t(row)]) host_.letGoOfEditedClip();
    removeEditBinRow(row);
    page_.setDocumentModified(true);
    page_.showExportButtonIfAppropriate();
}

void ProjectBins::deleteSource(QObject*)
{
    const bool editRoom = page_.activePage() == Page::EditRoom;
    QTableWidget* table = editRoom ? widgets_.editBin : widgets_.sourceBin;
    const std::vector<int> rows = selectedRowsBottomUp(table, editRoom ? _editBinItems.size() : _sourceItems.size());
    if (rows.empty()) return;
    // The edit room's clip being edited is let go of first, as Delete does: the player must not
    // keep showing a clip that is gone.
    for (int row : rows) {
        if (editRoom)
            removeEditBinClip(row);
        else
            removeSourceRow(row);
    }
    table->clearSelection();
    table->viewport()->update();
    page_.setDocumentModified(true);
}

void ProjectBins::removeSelectedEditBinClips()
{
    for (int row : selectedRowsBottomUp(widgets_.editBin, _editBinItems.size())) removeEditBinClip(row);
    widgets_.editBin->clearSelection();
}

void ProjectBins::setUpActionButtons()
{
    auto& w = widgets_;
    connect(w.removeFromList, &QPushButton::clicked, this, [this] { deleteSource(widgets_.removeFromList); });
    connect(w.clearList, &QPushButton::clicked, this, [this] { clearAll(widgets_.clearList); });
    // The Delete key of the source bin is Edit > Delete for its rows.
    w.sourceBin->installEventFilter(new ListKeyFilter(this, {Qt::Key_Delete, Qt::Key_Backspace}, [this] { host_.deleteSelection(); }));
    // The edit bin's keys do what its row menu and a drag do: Delete removes the selected clips,
    // Return puts them on the storyboard.
    w.editBin->installEventFilter(new ListKeyFilter(this, {Qt::Key_Delete, Qt::Key_Backspace}, [this] { host_.deleteSelection(); }));
    w.editBin->installEventFilter(new ListKeyFilter(this, {Qt::Key_Return, Qt::Key_Enter}, [this] { host_.putSelectedEditBinClipsOnStoryboard(); }));
    // Its arrows walk the clips from the first, as in the import page's lists, and the menu key
    // opens a row's menu; Return and Space go on to the filters above.
    new ListRowKeys(w.editBin, nullptr, nullptr);
    setUpRowMenu();
}

void ProjectBins::setUpRowMenu()
{
    if (!_importTableMenu) return;
    // Each item is named after its command, which the menu validation goes by: it also hides the
    // source bin's own items from the edit bin's menu.
    const std::tuple<const char*, const char*, void (ProjectBins::*)(QObject*)> items[] = {
        {"Show in File Manager", "revealSourceInFinder", &ProjectBins::revealSourceInFinder},
        {"Delete", "deleteSource", &ProjectBins::deleteSource},
        {"Play All Frames", "playAllFrames", &ProjectBins::playAllFrames},
        {"Find Stereo Pair…", "findSourcePair", &ProjectBins::findSourcePair},
        {"Pair as Stereo Clip…", "matchStereoPair", &ProjectBins::matchStereoPair},
        {"Split Stereo Clip", "split3DSource", &ProjectBins::split3DSource},
    };
    for (const auto& [title, name, command] : items) {
        QAction* action = _importTableMenu->addAction(QString::fromUtf8(title));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, command = command, action] { (this->*command)(action); });
    }
}

void ProjectBins::clearAll(QObject* sender)
{
    if (sender == widgets_.clearList) {
        if (page_.activePage() == Page::EditRoom) {
            for (int row = int(_editBinItems.size()) - 1; row >= 0; --row) removeEditBinClip(row);
            widgets_.editBin->clearSelection();
        } else {
            for (int row = int(_sourceItems.size()) - 1; row >= 0; --row) {
                removeSourceRow(row);
                page_.setDocumentModified(true);
            }
            widgets_.sourceBin->clearSelection();
        }
        widgets_.clearList->setEnabled(false);
    }
}

void ProjectBins::revealSourceInFinder(QObject*)
{
    QStringList paths;
    if (page_.activePage() == Page::EditRoom) {
        for (int row : selectedRowsBottomUp(widgets_.editBin, _editBinItems.size()))
            if (const auto path = revealablePath(_editBinItems[std::size_t(row)].get()))
                paths << QString::fromStdString(*path);
    } else if (page_.activePage() == Page::ImportAndConversion) {
        for (int row : selectedRowsBottomUp(widgets_.sourceBin, _sourceItems.size())) {
            const qb::ZQSImportItem& item = *_sourceItems[std::size_t(row)];
            if (item.is3D())
                if (const auto left = item.leftPathAtIndex(0)) paths << QString::fromStdString(*left);
            if (const auto right = item.rightPathAtIndex(0)) paths << QString::fromStdString(*right);
        }
    }
    if (!paths.isEmpty()) qb::revealInFileManager(paths);
}

void ProjectBins::matchStereoPair(QObject* sender)
{
    std::vector<int> rows = selectedRowsBottomUp(widgets_.sourceBin, _sourceItems.size());
    std::reverse(rows.begin(), rows.end());
    auto* matcher = new qb::ZQSClipMatcher(nullptr, window_);
    _clipMatcher = matcher;
    for (int row : rows) {
        const std::shared_ptr<qb::ZQSImportItem>& item = _sourceItems[std::size_t(row)];
        if (item->isZorvi()) {
            matcher->addClip(item);
        } else {
            const std::string name = item->rightPathAtIndex(0).value_or(std::string());
            qb::showAlert("File " + name + " is not a Zorvi 3D file\nOnly Zorvi 3D files may be paired");
        }
    }
    std::unique_ptr<qb::ZQSImportItem> pair = matcher->processMatch();
    delete matcher;
    if (!pair) return;
    addSourceClip(std::move(pair));
    deleteSource(sender);
}

void ProjectBins::findSourcePair(QObject* sender)
{
    const std::vector<int> rows = selectedRowsBottomUp(widgets_.sourceBin, _sourceItems.size());
    if (rows.size() == 2) {
        matchStereoPair(sender);
        return;
    }
    if (rows.empty()) return;
    const int row = rows.front();
    auto* matcher = new qb::ZQSClipMatcher(nullptr, window_);
    _clipMatcher = matcher;
    matcher->addClip(_sourceItems[std::size_t(row)]);
    std::unique_ptr<qb::ZQSImportItem> pair = matcher->processMatch();
    delete matcher;
    if (!pair) return;
    removeSourceRow(row);
    addSourceClip(std::move(pair));
    widgets_.sourceBin->clearSelection();
    widgets_.sourceBin->viewport()->update();
}

void ProjectBins::split3DSource(QObject*)
{
    const std::vector<int> rows = selectedRowsBottomUp(widgets_.sourceBin, _sourceItems.size());
    if (rows.empty()) return;
    const int row = rows.front();
    const qb::ZQSImportItem& item = *_sourceItems[std::size_t(row)];
    // A single-eye item has no second eye to split off: copying it would add an empty item.
    if (!item.is3D()) return;
    std::shared_ptr<qb::ZQSImportItem> right = item.copyRightItem(), left = item.copyLeftItem();
    removeSourceRow(row);
    addSourceClip(std::move(right));
    addSourceClip(std::move(left));
    widgets_.sourceBin->viewport()->update();
}

void ProjectBins::playAllFrames(QObject*)
{
    const std::vector<std::size_t> rows = selectedBinRows(widgets_.sourceBin);
    if (rows.size() != 1 || rows.front() >= _sourceItems.size() || !_sourceItems[rows.front()]) return;
    qb::ZQSImportItem& item = *_sourceItems[rows.front()];
    item.setPlayAllFrames(!item.playAllFrames());
}

}  // namespace qb::document
