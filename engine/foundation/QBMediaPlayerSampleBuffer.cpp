/*
 * Manages the importer user data that a sample owns through a raw pointer and resets the sample
 * for reuse.
 */
#include "QBMediaPlayerSampleBuffer.h"

#include "QBMediaPlayerData.h"
#include "QBMediaPlayerStatus.h"

QBMediaPlayerSampleBuffer::QBMediaPlayerSampleBuffer(QBMediaPlayerAllocator*) {}

QBMediaPlayerSampleBuffer::~QBMediaPlayerSampleBuffer() { delete importerUserData_; }

unsigned QBMediaPlayerSampleBuffer::SetGUID(const QBMediaPlayerCrossPlatformGUID& guid)
{
    guid_ = guid;
    return QBMediaPlayerStatus::Success;
}

unsigned QBMediaPlayerSampleBuffer::Clear()
{
    pixelAspectNumerator = pixelAspectDenominator = 1;
    pixelAspectKnown = false;
    delete importerUserData_;
    importerUserData_ = nullptr;
    return QBMediaPlayerStatus::Success;
}

void QBMediaPlayerSampleBuffer::SetImporterUserData(QBMediaPlayerImporterUserData* userData)
{
    // Setting the same pointer again must not delete it, or the sample would keep a dangling one.
    if (userData == importerUserData_) return;
    delete importerUserData_;
    importerUserData_ = userData;
}

QBMediaPlayerImporterUserData* QBMediaPlayerSampleBuffer::TakeImporterUserData()
{
    QBMediaPlayerImporterUserData* taken = importerUserData_;
    // Without the reset the destructor would delete what the caller now owns.
    importerUserData_ = nullptr;
    return taken;
}
