#pragma once
// One compressed video sample on its way through the render pipeline, with what travels with
// it: the import request's GUID, the pixel aspect ratio, the playlist frame index and the
// clip's importer user data (owned).

#include "QBMediaPlayerCrossPlatformGUID.h"
#include "QBMediaPlayerGenericBuffer.h"

class QBMediaPlayerAllocator;
class QBMediaPlayerImporterUserData;

class QBMediaPlayerSampleBuffer : public QBMediaPlayerFileBuffer {
public:
    explicit QBMediaPlayerSampleBuffer(QBMediaPlayerAllocator* allocator = nullptr);
    ~QBMediaPlayerSampleBuffer() override;

    virtual unsigned SetGUID(const QBMediaPlayerCrossPlatformGUID& guid);
    // Back to the pooled state: aspect 1:1 unknown, user data deleted; bytes, GUID and frame
    // index stay.
    virtual unsigned Clear();

    const QBMediaPlayerCrossPlatformGUID& GetGUID() const { return guid_; }
    // Takes ownership; the user data held before is deleted.
    void SetImporterUserData(QBMediaPlayerImporterUserData* userData);
    QBMediaPlayerImporterUserData* GetImporterUserData() const { return importerUserData_; }
    // Hands the user data over to the caller.
    QBMediaPlayerImporterUserData* TakeImporterUserData();

    unsigned pixelAspectNumerator = 0;
    unsigned pixelAspectDenominator = 0;
    bool pixelAspectKnown = false;
    unsigned playListFrameIndex = 0;

private:
    QBMediaPlayerCrossPlatformGUID guid_;
    QBMediaPlayerImporterUserData* importerUserData_ = nullptr;
};
