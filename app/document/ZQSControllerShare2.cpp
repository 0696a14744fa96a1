#include "app/document/ZQSController.h"

#include "app/import/ZQSImportItem.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

// Document state

qb::transcode::ConversionPluginClass* ZQSController::activatePlugin(const std::string& bundle)
{
    return qb::ZQSImportItem::activatePlugin(bundle);
}

// A drag on a slider is one change: automatic undo pushes wait for its end.
void ZQSController::handleZVSliderMouseDn() { _autoPushingUndoState = false; }

void ZQSController::handleZVSliderMouseUp()
{
    _autoPushingUndoState = true;
    if (monitorState != 2 && UIControl) UIControl->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

// During a drag the rescan waits for the mouse-up above.
void ZQSController::handleScanPlayListAndUpdatePlayListPropertiesAsNeeded()
{
    if (_autoPushingUndoState && UIControl) UIControl->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

void ZQSController::handleSuspendAutoPushingUndoState() { _autoPushingUndoState = false; }

void ZQSController::handleResumeAutoPushingUndoState() { _autoPushingUndoState = true; }

// Conversion queue

#include "app/import/ZQSConvertItem.h"
#include "libs/transcode/QBConversionPipe.h"

#include "ui_ZQSProjectDocument.h"

#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QTableWidget>

#include <filesystem>
#include <system_error>

qb::transcode::QBConversionPipe* ZQSController::convertPipeFrom(qb::ZQSConvertItem& job, const qb::Value* parameters,
                                                                std::string* error)
{
    auto fail = [&](const std::string& why) -> qb::transcode::QBConversionPipe* {
        if (error) *error = why;
        return nullptr;
    };
    qb::ZQSImportItem* clip = job.sourceItem();
    qb::transcode::QBConversionPipe* pipe = clip ? clip->transcodePipe() : nullptr;
    if (!pipe) return fail("the clip has no conversion plug-in");

    // A destination folder that cannot be made gives way to one of its name in the Movies folder.
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(job.destinationPath()).parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            const fs::path movies =
                fs::path(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString()) / folder.filename();
            std::error_code moviesError;
            fs::create_directories(movies, moviesError);
            if (moviesError) return fail("the folder " + folder.string() + " cannot be made: " + ec.message());
            job.setDestinationFolder(movies.string());
        }
    }
    const qb::Value built = parameters ? qb::Value() : job.jobParameters();
    if (!pipe->startRender(12, parameters ? *parameters : built)) {
        const std::string why = pipe->conversionError();
        return fail(why.empty() ? "the conversion plug-in did not start" : why);
    }
    return pipe;
}

void ZQSController::conversionSelectionDidChange(QTableWidget* table)
{
    const std::vector<std::size_t> rows = selectedRows(table);
    _currentSourceItem.reset();
    if (table == ui_->_sourceClipTable && rows.size() == 1 && rows.front() < _sourceItems.size())
    {
        _currentSourceItem = std::make_shared<qb::ZQSConvertItem>(*_sourceItems[rows.front()]);
        _currentSourceItem->setDestinationFolder(_convertDestinationFolder.toStdString());
    } else if (table == ui_->_conversionTable && !rows.empty() && rows.back() < _conversionList.size())
        _currentSourceItem = _conversionList[rows.back()];
}
