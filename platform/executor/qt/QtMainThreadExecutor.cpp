/*
 * Queues each task as a call on a QObject.
 */
#include "QtMainThreadExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace qb::platform {

QtMainThreadExecutor::QtMainThreadExecutor() : context_(std::make_unique<QObject>())
{
    // Queued calls run in the thread their context object belongs to, so it is moved in case the
    // executor is built elsewhere.
    if (QCoreApplication* app = QCoreApplication::instance()) context_->moveToThread(app->thread());
}

QtMainThreadExecutor::~QtMainThreadExecutor() = default;

void QtMainThreadExecutor::post(Task task)
{
    if (!task) return;
    QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

}  // namespace qb::platform
