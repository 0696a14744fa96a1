// Operations the areas share that belong to none of them.
#include "app/document/ZQSController.h"

#include "app/import/ZQSImportItem.h"

// Document state

qb::transcode::ConversionPluginClass* ZQSController::activatePlugin(const std::string& bundle)
{
    return qb::ZQSImportItem::activatePlugin(bundle);
}
