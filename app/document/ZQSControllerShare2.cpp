#include "app/document/ZQSController.h"

// Import: the least of the bins' additions that the import flow needs.
#include "app/import/ZQSImportItem.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "ui_ZQSProjectDocument.h"

#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QTableWidget>

namespace {

// A row cell of a bin: the view sits in the table's only column.
void appendRow(QTableWidget* table, QWidget* view) {
    const int row = table->rowCount();
    if (table->columnCount() < 1) table->setColumnCount(1);
    table->insertRow(row);
    table->setCellWidget(row, 0, view);
    // The cell is drawn at its form's size.
    table->setRowHeight(row, view->height());
    if (table->columnWidth(0) < view->width()) table->setColumnWidth(0, view->width());
}

}  // namespace

void ZQSController::addSourceClip(std::shared_ptr<ZQSImportItem> item) {
    if (!item) return;
    auto cell = qb::ZQSSourceThumbnail::controller();
    if (const auto thumb = item->thumbnail(); thumb && thumb->width && thumb->height)
        cell->setThumbnail(QImage(thumb->pixels.data(), int(thumb->width), int(thumb->height),
                                  int(thumb->width) * 4, QImage::Format_RGBA8888)
                               .copy());
    const QString duration =
        QString::fromStdString(item->frameToTC(std::uint32_t(std::max(0, item->frameCount()))).value_or(""));
    cell->setImageDescription((item->is3D() ? QStringLiteral("3D") : QStringLiteral("2D")) + duration);
    cell->setClipDescription(QString::fromStdString(item->clipdescription()));
    cell->setPhotoAsset(item->isJpegSequence());
    cell->setVideoAsset(!item->isJpegSequence());
    cell->view()->setMenu(_importTableMenu);
    appendRow(ui()->_sourceClipTable, cell->view());
    _sourceItems.push_back(std::move(item));
    _sourceThumbnails.push_back(std::move(cell));
    _modified = true;
    window()->setWindowModified(true);
}

void ZQSController::addClip(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip) {
    if (!clip) return;
    auto cell = qb::ZQSSourceThumbnail::controller();
    appendRow(ui()->_qbMovClipTable, cell->view());
    _qbMovItems.push_back(std::move(clip));
    _qbMovThumbnails.push_back(std::move(cell));
    _modified = true;
    window()->setWindowModified(true);
}

void ZQSController::importQuorbeamMov(const QString& path) {
    QString error;
    if (auto clip = createAeplFromFileName(path, false, 1024, &error)) addClip(std::move(clip));
    else qWarning("%s", qPrintable(error));
}

void ZQSController::importMediaClicked(QObject*) { importEditRoomFiles(); }
