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
        window_, hosts_.page, hosts_.conversion,
        *state_.bins, ConversionQueue::Shared{state_.bins->sourceItems()});
    QObject::connect(conversion_.get(), &ConversionQueue::movieConverted, &document_, [this](const QString& moviePath) {
        QString error;
        if (auto clip = state_.bins->createAeplFromFileName(moviePath, false, qb::document::kCodecClipItem, &error))
            state_.bins->addClip(std::move(clip));
    });
    QObject::connect(conversion_.get(), &ConversionQueue::sourcesMayBeGone, &document_,
            [this] { state_.bins->refreshSourceAvailability(); });
    state_.bins->setConversionJobs(*conversion_);
}

void ZQSController::setPipeMainThreadExecutor(qb::platform::Executor* executor)
{
    projectWindow_.conversion().setPipeMainThreadExecutor(executor);
}
