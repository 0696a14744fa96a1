// The edit bin's clipboard data as another program may leave it: read as the item paste reads,
// its settings read as paste and paste-special read them (paste special's check too), its clips as the timeline takes them;
// and the same type arriving as a drag, read as the edit bin's dragged rows.
// Seeds: fuzz/seeds (items this program wrote).
#include "app/document/bins/EditBinClipboard.h"
#include "app/document/bins/EditBinDrop.h"
#include "app/document/PastedClipSettings.h"
#include "libs/corrections/EyeMetadataSet.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qb::document::EditBinDrop::rowsFromData(bytes, 64);
    const auto item = qb::document::editBinClipboardItemFromData(bytes);
    if (!item) return 0;
    if (const auto settings = qb::document::editBinSettings(item->metadata))
        qb::corrections::EyeMetadataSet::fromValue(*settings);
    qb::document::pastedClipSettings(item->metadata);
    QBMediaPlayerClipboardRepresentationCollection collection;
    qb::facade::clipboardCollectionFromPasteboardArray(item->primaryArray, &collection);
    return 0;
}
