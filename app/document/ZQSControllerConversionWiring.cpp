// The document's conversion queue: made with the widgets it owns and handed the source bin, its
// news passed on to the bins, and the one command the program names on the document. The queue
// does the work.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

void ZQSController::makeConversionQueue()
{
    using qb::document::ConversionQueue;
    Ui::ZQSProjectDocument& ui = *ui_;
    conversion_ = std::make_unique<ConversionQueue>(
        ConversionQueue::Widgets{ui._conversionTable, ui._addToConvert, ui._doConversions, ui._clipDetails,
                                 ui._removeFromWorkList, ui._clearWorkList, ui._doStep2, ui._queueStatus},
        *window_, static_cast<qb::document::ProjectPageHost&>(*this), static_cast<qb::document::ConversionHost&>(*this),
        *bins_, ConversionQueue::Shared{bins_->sourceItems()});
    connect(conversion_.get(), &ConversionQueue::movieConverted, this, [this](const QString& moviePath) {
        QString error;
        if (auto clip = bins_->createAeplFromFileName(moviePath, false, qb::document::kCodecClipItem, &error))
            bins_->addClip(std::move(clip));
    });
    connect(conversion_.get(), &ConversionQueue::sourcesMayBeGone, this,
            [this] { bins_->refreshSourceAvailability(); });
    bins_->setConversionJobs(*conversion_);
}

void ZQSController::setPipeMainThreadExecutor(qb::platform::Executor* executor)
{
    conversion_->setPipeMainThreadExecutor(executor);
}
