// The document's bin commands, as the menus, the shell, the tests and the other pages name them:
// the bins do the work.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>
#include <QMimeData>

using qb::document::ProjectBins;

void ZQSController::setUpBins()
{
    bins_ = std::make_unique<ProjectBins>(
        *ui_, *window_, static_cast<qb::document::ProjectPageHost&>(*this),
        ProjectBins::Shared{_sourceItems, _sourceThumbnails, _qbMovItems, _qbMovThumbnails,
                            conversion_->conversionList(),
                            _currentEditItem, _selectedEditRow, _isFullScreen, _allowableTypes, _lastGuid, _lastFrame,
                            _showTemplateBrowser, _panels, _clipSettings, _mediaPlayer, _visualizer,
                            _nleSourceTemporalControlOut, _frameTimeFont, _inOutFont, _importTableMenu},
        ProjectBins::Links{
            [this](QTableWidget* table) { tableSelectionDidChange(table); },
            [this] { delete_(nullptr); },
            [this](std::size_t row) { return conversion_->removeConversionRow(row); },
            [](const QList<QUrl>& urls) { return qb::document::ImportFlow::createFlattenedURLs(urls); },
            [this](const QString& folderURL, const std::optional<QList<QUrl>>& urls, bool limitToJPG,
                   const QList<QUrl>& chosen) { import_->parseAndLoadFile(folderURL, urls, limitToJPG, chosen); },
            [this]() -> qb::platform::Executor& { return import_->mainThread(); },
            [this] { readCodecLastShown(); },
            [this] { step2Click(nullptr); },
            [this] { loadClipSettings(); },
            [](const QString& path) { return projectPackageForPath(path); }});
    bins_->setUpSourceFileWatch();
}

void ZQSController::refreshSourceAvailability() { bins_->refreshSourceAvailability(); }
std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> ZQSController::createAeplFromFileName(
    const QString& path, bool title, int type, QString* error)
{
    return bins_->createAeplFromFileName(path, title, type, error);
}
void ZQSController::clearAll(QObject* sender) { bins_->clearAll(sender); }
void ZQSController::removeEditBinClip(int row) { bins_->removeEditBinClip(row); }
void ZQSController::revealSourceInFinder(QObject* sender) { bins_->revealSourceInFinder(sender); }
void ZQSController::matchStereoPair(QObject* sender) { bins_->matchStereoPair(sender); }
void ZQSController::findSourcePair(QObject* sender) { bins_->findSourcePair(sender); }
void ZQSController::split3DSource(QObject* sender) { bins_->split3DSource(sender); }
void ZQSController::addSourceClip(std::shared_ptr<qb::ZQSImportItem> item) { bins_->addSourceClip(std::move(item)); }
void ZQSController::addClip(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip)
{
    bins_->addClip(std::move(clip));
}
void ZQSController::importQuorbeamMov(const QString& path) { bins_->importQuorbeamMov(path); }
bool ZQSController::autoLoadLastClip() { return bins_->autoLoadLastClip(); }
void ZQSController::findLast(QObject*) { bins_->findLast(); }
std::optional<double> ZQSController::lastClipPosition(std::int64_t lastFrame, std::uint32_t startFrame,
                                                      std::uint32_t frameCount)
{
    return ProjectBins::lastClipPosition(lastFrame, startFrame, frameCount);
}
QMenu* ZQSController::tableMenu(const QTableWidget* table) const { return bins_->tableMenu(table); }
std::optional<qb::document::CellText> ZQSController::tableDescription(const QTableWidget* table, std::size_t row) const
{
    return bins_->tableDescription(table, row);
}
bool ZQSController::tableShouldSelectRow(QTableWidget* table, std::size_t row)
{
    return bins_->tableShouldSelectRow(table, row);
}
void ZQSController::setSourceMissingQuestion(SourceMissingQuestion question)
{
    ProjectBins::setSourceMissingQuestion(std::move(question));
}
QMimeData* ZQSController::writeRowsWithIndexes(QTableWidget* table, const std::vector<int>& rows)
{
    return bins_->writeRowsWithIndexes(table, rows);
}
bool ZQSController::validateDrop(QTableWidget* table, const QMimeData* mime, const QObject* source)
{
    return bins_->validateDrop(table, mime, source);
}
bool ZQSController::acceptDrop(QTableWidget* table, const QMimeData* mime, int row, const QObject* source)
{
    return bins_->acceptDrop(table, mime, row, source);
}
std::optional<QStringList> ZQSController::createFlattenedFilePathsForDrop(const QStringList& paths,
                                                                          const QStringList& extensions)
{
    return ProjectBins::createFlattenedFilePathsForDrop(paths, extensions);
}
