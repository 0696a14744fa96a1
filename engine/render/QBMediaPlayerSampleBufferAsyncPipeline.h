#pragma once
// The render pipeline's compressed-sample record: one sample read for an import request, with
// what its decoders need (the GUID each decoded eye must carry, the wanted resolution, colour
// space, bit depth and eye swap), or, on the export road, an encoded sample with its image
// description, sample flags and display offset. The renderer's sample-buffer pool makes and
// lends these records; the record's key is its sample-buffer GUID, the import request's GUID.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/foundation/QBMediaPlayerKeyedQueueEntry.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QBMediaPlayerSampleBufferAsyncPipeline : public QBMediaPlayerSampleBuffer,
                                               public QBMediaPlayerKeyedQueueEntry<std::string> {
public:
    // A sample description's bytes; whoever is handed one owns it.
    using ImageDescriptionHandle = std::vector<std::uint8_t>*;
    using ImageMap = std::map<QBMediaPlayerEnums::ImageTypes, QBMediaPlayerCrossPlatformGUID>;

    QBMediaPlayerSampleBufferAsyncPipeline();
    ~QBMediaPlayerSampleBufferAsyncPipeline() override;

    std::string GetKey() const override { return GetGUID().Get(); }
    // The sample-buffer part (aspect, user data) and every pipeline field; the bytes stay.
    unsigned Clear() override;

    unsigned SetPlayListEntryGUID(const std::string& guid);
    unsigned GetPlayListEntryGUID(std::string* guid) const;
    // Types 8 (main or left eye) and 16 (right eye) only; 5 when the type has its GUID already.
    unsigned SetMapEntry(QBMediaPlayerEnums::ImageTypes type, const QBMediaPlayerCrossPlatformGUID& guid);
    // 5 when empty.
    unsigned GetMap(ImageMap* map) const;
    unsigned SetResolution(QBMediaPlayerEnums::Resolution r);
    unsigned GetResolution(QBMediaPlayerEnums::Resolution* r) const;
    unsigned SetColorSpace(QBMediaPlayerEnums::ColorSpace cs);
    unsigned GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs) const;
    unsigned SetBitDepth(QBMediaPlayerEnums::BitDepth bd);
    unsigned GetBitDepth(QBMediaPlayerEnums::BitDepth* bd) const;
    unsigned SetSwapChannels(bool swap);
    unsigned GetSwapChannels(bool* swap) const;
    unsigned SetMediaSampleFlags(unsigned long flags);
    unsigned GetMediaSampleFlags(unsigned long* flags) const;
    unsigned SetDisplayOffset(std::int64_t offset);
    unsigned GetDisplayOffset(std::int64_t* offset) const;
    // Keeps a copy; the caller keeps its own.
    unsigned SetImageDescriptionHandle(const std::vector<std::uint8_t>* description);
    // 3 without one; else a new copy the caller owns.
    unsigned GetImageDescriptionHandle(ImageDescriptionHandle* description) const;

private:
    std::string entryGUID_;
    ImageMap map_;
    QBMediaPlayerEnums::Resolution resolution_ = QBMediaPlayerEnums::ResolutionHalf;
    QBMediaPlayerEnums::ColorSpace colorSpace_ = QBMediaPlayerEnums::ColorSpaceBGRA;
    QBMediaPlayerEnums::BitDepth bitDepth_ = QBMediaPlayerEnums::BitDepth8;
    bool swap_ = false;
    ImageDescriptionHandle description_ = nullptr;
    unsigned long sampleFlags_ = 0;
    std::int64_t displayOffset_ = 0;
};
