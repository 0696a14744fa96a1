#pragma once
// What the job details window shows of a conversion job: the queue, the import panel and the
// bins each fill it with the job in hand.

#include "app/uikit/WorkQueHUDController.h"

namespace qb {
class ZQSConvertItem;
}

namespace qb::document {

qb::ConvertItemDetails jobDetails(const qb::ZQSConvertItem& job);

}  // namespace qb::document
