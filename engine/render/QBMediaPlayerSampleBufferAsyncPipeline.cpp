/*
 * Stores what travels with one compressed sample: scalar fields, a map from eye to image GUID, and
 * an owned heap copy of the image description. Setters and getters report status codes, and
 * getters hand out copies, so callers never hold a pointer into the record. Records are reused, so
 * Clear brings the fields back to the defaults of a new record; without it SetMapEntry would
 * refuse the next sample's GUIDs. The methods here take no lock.
 */
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"

#include "engine/foundation/QBMediaPlayerStatus.h"

#include <new>

using namespace QBMediaPlayerStatus;

// Inside a constructor the virtual call resolves to this class's own Clear. Its delete is
// harmless, since the member initialiser has already made description_ null.
QBMediaPlayerSampleBufferAsyncPipeline::QBMediaPlayerSampleBufferAsyncPipeline() { Clear(); }

QBMediaPlayerSampleBufferAsyncPipeline::~QBMediaPlayerSampleBufferAsyncPipeline() { delete description_; }

unsigned QBMediaPlayerSampleBufferAsyncPipeline::Clear()
{
    QBMediaPlayerSampleBuffer::Clear();
    entryGUID_.clear();
    map_.clear();
    resolution_ = QBMediaPlayerEnums::ResolutionHalf;
    colorSpace_ = QBMediaPlayerEnums::ColorSpaceBGRA;
    bitDepth_ = QBMediaPlayerEnums::BitDepth8;
    swap_ = false;
    // Nulling the pointer after the delete keeps the destructor or a second Clear from deleting it
    // twice.
    delete description_;
    description_ = nullptr;
    sampleFlags_ = 0;
    displayOffset_ = 0;
    return Success;
}

unsigned QBMediaPlayerSampleBufferAsyncPipeline::SetPlayListEntryGUID(const std::string& guid)
{
    entryGUID_ = guid;
    return Success;
}

unsigned QBMediaPlayerSampleBufferAsyncPipeline::GetPlayListEntryGUID(std::string* guid) const
{
    if (!guid) return BadArgument;
    *guid = entryGUID_;
    return Success;
}

unsigned QBMediaPlayerSampleBufferAsyncPipeline::SetMapEntry(QBMediaPlayerEnums::ImageTypes type,
                                                            const QBMediaPlayerCrossPlatformGUID& guid)
{
    if (type != QBMediaPlayerEnums::ImageTypeLeftEye && type != QBMediaPlayerEnums::ImageTypeRightEye)
        return BadArgument;
    // emplace does not overwrite: a second GUID for the same eye returns Failed and the first one
    // stays.
    return map_.emplace(type, guid).second ? Success : Failed;
}

unsigned QBMediaPlayerSampleBufferAsyncPipeline::GetMap(ImageMap* map) const
{
    if (!map) return BadArgument;
    if (map_.empty()) return Failed;
    *map = map_;
    return Success;
}

// The setter stores its value unchecked. The getter refuses only null, so a field nobody set reads
// back its default with Success, unlike the map and the description.
#define QB_FIELD(Name, Type, member)                                                  \
    unsigned QBMediaPlayerSampleBufferAsyncPipeline::Set##Name(Type v)                \
    {                                                                                 \
        member = v;                                                                   \
        return Success;                                                               \
    }                                                                                 \
    unsigned QBMediaPlayerSampleBufferAsyncPipeline::Get##Name(Type* v) const         \
    {                                                                                 \
        if (!v) return BadArgument;                                                   \
        *v = member;                                                                  \
        return Success;                                                               \
    }
QB_FIELD(Resolution, QBMediaPlayerEnums::Resolution, resolution_)
QB_FIELD(ColorSpace, QBMediaPlayerEnums::ColorSpace, colorSpace_)
QB_FIELD(BitDepth, QBMediaPlayerEnums::BitDepth, bitDepth_)
QB_FIELD(SwapChannels, bool, swap_)
QB_FIELD(MediaSampleFlags, unsigned long, sampleFlags_)
QB_FIELD(DisplayOffset, std::int64_t, displayOffset_)
#undef QB_FIELD

unsigned QBMediaPlayerSampleBufferAsyncPipeline::SetImageDescriptionHandle(const std::vector<std::uint8_t>* description)
{
    if (!description) return BadArgument;
    // The old description goes first, so a failure below leaves the record with none instead of
    // the previous sample's.
    delete description_;
    description_ = new (std::nothrow) std::vector<std::uint8_t>();
    if (!description_) return Failed;
    // nothrow covers just the vector object; copying the bytes can still throw, which becomes
    // Failed here.
    try {
        *description_ = *description;
    } catch (const std::bad_alloc&) {
        delete description_;
        description_ = nullptr;
        return Failed;
    }
    return Success;
}

unsigned QBMediaPlayerSampleBufferAsyncPipeline::GetImageDescriptionHandle(ImageDescriptionHandle* description) const
{
    if (!description) return BadArgument;
    if (!description_) return NoStoredValue;
    *description = new (std::nothrow) std::vector<std::uint8_t>();
    if (!*description) return Failed;
    try {
        **description = *description_;
    } catch (const std::bad_alloc&) {
        // The caller gets null after a failed copy and has nothing to free.
        delete *description;
        *description = nullptr;
        return Failed;
    }
    return Success;
}
