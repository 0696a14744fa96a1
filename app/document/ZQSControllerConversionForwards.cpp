// The document's conversion queue: made with the widgets it owns, and the one command the program
// names on the document. The queue does the work.
#include "app/document/ZQSController.h"

#include "app/uikit/ReelTimelineSlider.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

void ZQSController::makeConversionQueue()
{
    using qb::document::ConversionQueue;
    Ui::ZQSProjectDocument& ui = *ui_;
    conversion_ = std::make_unique<ConversionQueue>(
        ConversionQueue::Widgets{ui._conversionTable, ui._addToConvert, ui._doConversions, ui._clipDetails,
                                 ui._removeFromWorkList, ui._clearWorkList, ui._doStep2, ui._queueStatus,
                                 ui._fileName, ui._sourceClipTable},
        *window_, static_cast<qb::document::ProjectPageHost&>(*this),
        ConversionQueue::Shared{bins_->sourceItems(), _currentSourceItem, _convertDestinationFolder, _applyToNextGroup},
        ConversionQueue::Links{
            [this](const QString& moviePath) {
                QString error;
                if (auto clip = createAeplFromFileName(moviePath, false, qb::document::kCodecClipItem, &error)) addClip(std::move(clip));
            },
            [this] { refreshSourceAvailability(); },
            [this] {
                return ConversionQueue::SliderMarks{importPanel_->playHead(), importPanel_->inMark(),
                                                    importPanel_->outMark()};
            },
            [this](int frame) { importPanel_->showFrame(frame); },
            // The slider serves both pages: held on either, the rows wait.
            [this] { return ui_->_timeline->isTracking(); }});
}

void ZQSController::setPipeMainThreadExecutor(qb::platform::Executor* executor)
{
    conversion_->setPipeMainThreadExecutor(executor);
}
