/*
 * Keeps two process-wide callback records and turns each image question into a call of the
 * matching one. A setter stores its record only while the acquired flag is up. A query never looks
 * at that flag: it puts its arguments into the record through Raise and returns Refused when the
 * slot is empty. Answers travel back through the caller's own pointers, so Success means that the
 * record was called, not that the image was found.
 */
#include "engine/media/QBMediaPlayerUILayerEnabledImageAccess.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/GlobalCallerCallHolder.h"

#include <mutex>

using namespace QBMediaPlayerStatus;

namespace {

struct Statics {
    std::mutex mutex;  // guards `acquired`; the slots lock themselves
    bool acquired = false;
    GlobalCallerCallSlot<GlobalCallerCallType_ImagePropertiesQuery_Procedure> properties;
    GlobalCallerCallSlot<GlobalCallerCallType_ImageLoadPixelData_Procedure> pixels;
};

Statics& statics()
{
    // Built on first use, under the language's guarantee that one thread initialises a local
    // static while others wait.
    static Statics s;
    return s;
}

bool acquired()
{
    std::lock_guard lock(statics().mutex);
    return statics().acquired;
}

}  // namespace

unsigned QBMediaPlayerUILayerEnabledImageAccess::AcquireStatics()
{
    std::lock_guard lock(statics().mutex);
    // A flag and not a count: a second acquire changes nothing, and one release ends them all.
    statics().acquired = true;
    return Success;
}

unsigned QBMediaPlayerUILayerEnabledImageAccess::ReleaseStatics()
{
    {
        // The flag falls before the slots are emptied, so a setter that checks it from here on is
        // refused. The block ends the lock first, so this mutex is not held while a slot takes its
        // own.
        std::lock_guard lock(statics().mutex);
        statics().acquired = false;
    }
    statics().properties.Clear();
    statics().pixels.Clear();
    return Success;
}

unsigned QBMediaPlayerUILayerEnabledImageAccess::SetImagePropertiesQueryProcedure(
    const GlobalCallerCallType_ImagePropertiesQuery_Procedure& record)
{
    if (!acquired()) return Refused;
    return statics().properties.Set(record) ? Success : OutOfMemory;
}

unsigned QBMediaPlayerUILayerEnabledImageAccess::SetImageLoadPixelDataProcedure(
    const GlobalCallerCallType_ImageLoadPixelData_Procedure& record)
{
    if (!acquired()) return Refused;
    return statics().pixels.Set(record) ? Success : OutOfMemory;
}

unsigned QBMediaPlayerUILayerEnabledImageAccess::ClearImagePropertiesQueryProcedure()
{
    if (!acquired()) return Refused;
    // Clearing an empty slot is a success too.
    statics().properties.Clear();
    return Success;
}

unsigned QBMediaPlayerUILayerEnabledImageAccess::ClearImageLoadPixelDataProcedure()
{
    if (!acquired()) return Refused;
    statics().pixels.Clear();
    return Success;
}

unsigned QBMediaPlayerUILayerEnabledImageAccess::GetImageProperties(const std::string& name, unsigned* width,
                                                                    unsigned* height, int* colorSpace, int* bitDepth,
                                                                    unsigned* alphaChannels, unsigned* bufferSize,
                                                                    int* error)
{
    // Checked before the raise because a receiver may write through each of these without a test
    // of its own.
    if (!width || !height || !colorSpace || !bitDepth || !alphaChannels || !bufferSize || !error) return BadArgument;
    // Capturing by reference is enough, since the lambda runs before Raise returns.
    const bool raised = statics().properties.Raise([&](GlobalCallerCallType_ImagePropertiesQuery_Procedure& r) {
        r.imageName = name;
        r.width = width;
        r.height = height;
        r.colorSpace = colorSpace;
        r.bitDepth = bitDepth;
        r.numAC = alphaChannels;
        r.pixelBufferSize = bufferSize;
        r.error = error;
    });
    return raised ? Success : Refused;
}

unsigned QBMediaPlayerUILayerEnabledImageAccess::LoadImagePixelData(const std::string& name, void* buffer,
                                                                    unsigned width, unsigned height, int colorSpace,
                                                                    int bitDepth, unsigned alphaChannels,
                                                                    unsigned bufferSize, int* error)
{
    // The sizes are passed on as given, so the caller must make sure that the buffer really holds
    // bufferSize bytes.
    if (!buffer || !error) return BadArgument;
    const bool raised = statics().pixels.Raise([&](GlobalCallerCallType_ImageLoadPixelData_Procedure& r) {
        r.imageName = name;
        r.pixelBuffer = buffer;
        r.width = width;
        r.height = height;
        r.colorSpace = colorSpace;
        r.bitDepth = bitDepth;
        r.numAC = alphaChannels;
        r.pixelBufferSize = bufferSize;
        r.error = error;
    });
    return raised ? Success : Refused;
}
