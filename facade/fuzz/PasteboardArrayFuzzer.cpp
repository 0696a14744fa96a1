// Clipboard and drop data as another program may leave it: the bytes are read as a pasteboard
// array, then turned into clipboard representations and drop descriptions as paste and drop do.
// Seeds: fuzz/seeds/pasteboard (arrays this program wrote).
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qb::Array array;
    if (qb::facade::pasteboardArrayFromData(std::string_view(reinterpret_cast<const char*>(data), size), &array) != 0)
        return 0;
    QBMediaPlayerClipboardRepresentationCollection collection;
    qb::facade::clipboardCollectionFromPasteboardArray(array, &collection);
    qb::facade::dropDataFromPasteboardArray(array, 30, 1);
    qb::facade::dropDataFromPasteboardArray(array, 0, 0);
    return 0;
}
