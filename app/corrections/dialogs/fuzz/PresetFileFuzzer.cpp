// Preset export files from outside: a file the reader accepts makes a preset whose name is its
// "presetName", whose tags become a tuple stream, and which writes back to an equal preset.
#include "app/corrections/dialogs/PresetItem.h"
#include "app/corrections/dialogs/PresetStore.h"
#include "libs/common/ValueJson.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qb::corrections;
    std::string error;
    const auto settings = PresetStore::parsePreset(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!settings) {
        if (error.empty()) std::abort();
        return 0;
    }
    const auto item = PresetItem::make(std::nullopt, *settings);
    if (!item || item->presetName() != *settings->at(kPresetNameKey).text()) std::abort();
    const auto json = qb::valueToJson(qb::Value(*settings));
    if (!json) std::abort();
    const auto again = PresetStore::parsePreset(*json, error);
    if (!again || *again != *settings) std::abort();
    return 0;
}
