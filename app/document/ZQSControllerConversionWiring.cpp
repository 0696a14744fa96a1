// The conversion queue: made by the window (ProjectWindow) with the widgets it owns and handed the
// source bin, its news passed on to the bins, and the one command the program names on the
// document. The queue does the work.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

using qb::document::ProjectWindow;

void ProjectWindow::makeConversionQueue()
{
    using qb::document::ConversionQueue;
    Ui::ZQSProjectDocument& ui = ui_;
    conversion_ = std::make_unique<ConversionQueue>(
        ConversionQueue::Widgets{ui._conversionTable, ui._addToConvert, ui._doConversions, ui._clipDetails,
                                 ui._removeFromWorkList, ui._clearWorkList, ui._doStep2, ui._queueStatus},
        window_, static_cast<ProjectPageHost&>(document_), static_cast<ConversionHost&>(document_),
        *document_.bins_, ConversionQueue::Shared{document_.bins_->sourceItems()});
    QObject::connect(conversion_.get(), &ConversionQueue::movieConverted, &document_, [this](const QString& moviePath) {
        QString error;
        if (auto clip = document_.bins_->createAeplFromFileName(moviePath, false, qb::document::kCodecClipItem, &error))
            document_.bins_->addClip(std::move(clip));
    });
    QObject::connect(conversion_.get(), &ConversionQueue::sourcesMayBeGone, &document_,
            [this] { document_.bins_->refreshSourceAvailability(); });
    document_.bins_->setConversionJobs(*conversion_);
}

void ZQSController::setPipeMainThreadExecutor(qb::platform::Executor* executor)
{
    projectWindow_.conversion().setPipeMainThreadExecutor(executor);
}
