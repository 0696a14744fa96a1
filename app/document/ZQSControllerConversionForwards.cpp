// The document's conversion queue commands, as the menus, the shell and the tests name them: the
// conversion queue does the work.
#include "app/document/ZQSController.h"

int ZQSController::maxConversionsForProcessorCount(unsigned processors)
{
    return qb::document::ConversionQueue::maxConversionsForProcessorCount(processors);
}
int ZQSController::maxConversions() const { return conversion_->maxConversions(); }
int ZQSController::maxConversionPixels() const { return conversion_->maxConversionPixels(); }
void ZQSController::setConversionLimits(int maxConversions, int maxPixels)
{
    conversion_->setConversionLimits(maxConversions, maxPixels);
}
void ZQSController::addToConvertClick() { conversion_->addToConvertClick(); }
void ZQSController::doConversionClick(bool byUser) { conversion_->doConversionClick(byUser); }
void ZQSController::startConversion() { conversion_->startConversion(); }
void ZQSController::stopConversion() { conversion_->stopConversion(); }
void ZQSController::deleteConversion() { conversion_->deleteConversion(); }
void ZQSController::revealInFinder() { conversion_->revealInFinder(); }
void ZQSController::clipInfoClick() { conversion_->clipInfoClick(); }
void ZQSController::controlTextDidChange(QObject* control) { conversion_->controlTextDidChange(control); }
void ZQSController::appendConversionRow(std::shared_ptr<qb::ZQSConvertItem> job)
{
    conversion_->appendConversionRow(std::move(job));
}
bool ZQSController::removeConversionRow(std::size_t row) { return conversion_->removeConversionRow(row); }
void ZQSController::setVolumeProvider(std::shared_ptr<qb::VolumeProvider> provider)
{
    conversion_->setVolumeProvider(std::move(provider));
}
qb::ZQSWorkQueueThumbnail* ZQSController::conversionCell(std::size_t row) const { return conversion_->conversionCell(row); }
qb::transcode::QBConversionPipe* ZQSController::convertPipeFrom(qb::ZQSConvertItem& job, const qb::Value* parameters,
                                                                std::string* error)
{
    return conversion_->convertPipeFrom(job, parameters, error);
}
void ZQSController::setPipeMainThreadExecutor(qb::platform::Executor* executor)
{
    conversion_->setPipeMainThreadExecutor(executor);
}
bool ZQSController::startTemplateConversions(std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs,
                                             TemplateMediaHooks hooks)
{
    return conversion_->startTemplateConversions(std::move(jobs), std::move(hooks));
}
