// The main file of an edit template, which comes from downloads: what the reader accepts is a
// dictionary, and its "Playlist" goes through the engine's reader as a template load sends it,
// with a media query that answers nothing. Neither may crash or read out of bounds.

#include "app/document/export/EditTemplatePackage.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/media/GlobalCallerCallType.h"
#include "facade/QBObjCMediaPlayerPlayListDeserializer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct NoMedia final : GlobalCallerCallTarget, GlobalCallerFileNameQueryDelegate {
    bool fileMissing(const std::string&, std::string*) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    auto file = qb::document::EditTemplatePackage::parseMainFile(
        std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!file || !file->playlist) return 0;
    const QBObjCMediaPlayerSerializationObject stored(*file->playlist);
    if (!stored.getSerializedClass()) return 0;
    auto read = QBObjCMediaPlayerPlayListDeserializer::CreateWithSerializationObject(&stored, std::make_shared<NoMedia>(),
                                                                                    nullptr);
    return 0;
}
