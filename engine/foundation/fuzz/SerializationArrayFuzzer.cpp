// Feeds arbitrary JSON text through the nested-array reader and, when it reads, writes the
// tree back and reads that again: the second read must succeed and give the same array. Every
// tree that reads is also handed to the persistent classes' readers, which must refuse or
// accept it without harm and, when they accept it, write it again.
// Seed it with the golden files: engine_foundation_array_fuzzer engine/foundation/tests/baselines

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerNormalizedBidirectionalSpeedRamp.h"
#include "engine/foundation/QBMediaPlayerNormalizedRamp.h"
#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

template <class T>
void readAndWriteAgain(QBMediaPlayerSerializationObject* node)
{
    T object;
    if (object.Deserialize(node) != 0) return;
    std::unique_ptr<QBMediaPlayerSerializationObject> out(QBMediaPlayerSerializationObject::Create());
    object.Serialize(out.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<QBMediaPlayerSerializationObject> node(QBMediaPlayerSerializationObject::Create());
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (JsonToSerializationObject(text, node.get()) != 0) return 0;

    readAndWriteAgain<QBMediaPlayerNormalizedRamp>(node.get());
    readAndWriteAgain<QBMediaPlayerNormalizedBidirectionalSpeedRamp>(node.get());
    {
        // A stored speed ramp must evaluate without faults, whatever its nodes.
        QBMediaPlayerNormalizedBidirectionalSpeedRamp ramp;
        if (ramp.Deserialize(node.get()) == 0) {
            unsigned frames = 0;
            double d = 0;
            ramp.GetRampedDuration(1001, 30000, 1001, 24000, 250, 0.0, 1.0, &frames);
            ramp.GetSourceFrameIndex(1001, 30000, 1001, 24000, 250, 0.0, 1.0, 3.0, &frames);
            ramp.GetNormalizedSourceLocation(1001, 30000, 1001, 24000, 250, 0.7, &d);
            ramp.GetSourceFrameIndexAllowingSubframes(1001, 30000, 1001, 24000, 250, 0.3, &frames);
            ramp.GetNormalizedRampedLocationUsingNormalizedSourceLocation(1001, 30000, 1001, 24000, 250, 0.4, &d);
            ramp.GetSpeedAtNormalizedRampedLocation(1001, 30000, 1001, 24000, 250, 0.5, &d);
        }
        QBMediaPlayerNormalizedRamp value;
        double v = 0;
        if (value.Deserialize(node.get()) == 0) value.GetValue(0.5, &v);
    }
    readAndWriteAgain<QBMediaPlayerImporterUserDataQBHD>(node.get());
    std::unique_ptr<QBMediaPlayerData> rebuilt(QBMediaPlayerData::Create(node.get()));

    const auto written = SerializationObjectToNSArray(node.get());
    if (!written) return 0;  // e.g. a header-only node: readable, not writable
    std::unique_ptr<QBMediaPlayerSerializationObject> again(QBMediaPlayerSerializationObject::Create());
    if (NSArrayToSerializationObject(&*written, again.get()) != 0) std::abort();
    if (SerializationObjectToNSArray(again.get()) != written) std::abort();
    return 0;
}
