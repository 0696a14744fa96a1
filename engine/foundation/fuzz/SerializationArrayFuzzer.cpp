// Feeds arbitrary JSON text through the nested-array reader and, when it reads, writes the
// tree back and reads that again: the second read must succeed and give the same array.
// Seed it with the golden files: engine_foundation_array_fuzzer engine/foundation/tests/baselines

#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<QBMediaPlayerSerializationObject> node(QBMediaPlayerSerializationObject::Create());
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (JsonToSerializationObject(text, node.get()) != 0) return 0;
    const auto written = SerializationObjectToNSArray(node.get());
    if (!written) return 0;  // e.g. a header-only node: readable, not writable
    std::unique_ptr<QBMediaPlayerSerializationObject> again(QBMediaPlayerSerializationObject::Create());
    if (NSArrayToSerializationObject(&*written, again.get()) != 0) std::abort();
    if (SerializationObjectToNSArray(again.get()) != written) std::abort();
    return 0;
}
