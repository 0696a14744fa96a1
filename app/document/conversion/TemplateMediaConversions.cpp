// The conversion queue as the edit templates see it.
#include "app/document/conversion/ConversionQueue.h"

#include "app/import/ZQSConvertItem.h"

namespace qb::document {

bool ConversionQueue::conversionsRunning() const { return !_converting.empty(); }

bool ConversionQueue::startTemplateMedia(std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs,
                                         std::function<void()> frameEncoded,
                                         std::function<void(bool converted, const QString& why)> ended)
{
    TemplateMediaHooks hooks;
    hooks.frameEncoded = std::move(frameEncoded);
    // The lambda owns the caller's callback, so it outlives this call. Every end but Converted
    // arrives as false, with the reason passed on unchanged. The callback must not be empty, since
    // the wrapper calls it without testing it.
    hooks.ended = [ended = std::move(ended)](TemplateMediaEnd end, const QString& why) {
        ended(end == TemplateMediaEnd::Converted, why);
    };
    return startTemplateConversions(std::move(jobs), std::move(hooks));
}

}  // namespace qb::document
