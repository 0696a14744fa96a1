// The stored clip and conversion-job dictionaries of a project file: JSON read into a value, then
// every reader.
// Seeds: fuzz/seeds (the golden stored clip of the tests).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "libs/common/ValueJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = qb::valueFromJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    if (auto clip = qb::ZQSImportItem::fromDictionary(*value, std::nullopt)) {
        (void)clip->asDictionary();
        (void)clip->clipdescription();
        (void)clip->frameToTC(std::uint32_t(clip->frameCount()));
        if (auto job = qb::ZQSConvertItem::fromDictionary(*value, *clip)) (void)job->asDictionary();
    }
    if (auto job = qb::ZQSConvertItem::fromDictionary(*value, qb::ZQSImportItem())) {
        (void)job->asDictionary();
        (void)job->description();
    }
    (void)qb::ZQSImportItem::fromDictionary(*value, std::vector<qb::Data>{}, std::nullopt);
    return 0;
}
