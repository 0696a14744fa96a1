// What every encoder does alike: completions and errors go to the owning target.
#include "engine/export/QBMediaPlayerEncoder.h"

#include "engine/foundation/QBMediaPlayerStatus.h"

using namespace QBMediaPlayerStatus;

// Forwards finished sample buffers, errors and released image sets to the owner the encoder was
// built with, and hands the owner's status back unchanged; without an owner the call does nothing
// and answers NotValid.
unsigned QBMediaPlayerEncoder::EncodeComplete(QBMediaPlayerSampleBuffer* buffer)
{
    return owner_ ? owner_->EncodeVisualComplete(buffer) : NotValid;
}
unsigned QBMediaPlayerEncoder::Error(unsigned error) { return owner_ ? owner_->ErrorOut(error) : NotValid; }
unsigned QBMediaPlayerEncoder::ReleaseImages(QBMediaPlayerImageSet* set)
{
    return owner_ ? owner_->ReleaseVisualImages(set) : NotValid;
}
// An encoder that holds no frames back has nothing to deliver here and can keep this default.
unsigned QBMediaPlayerEncoder::FlushFramesAtPlayListFrameIndex(unsigned) { return Success; }

unsigned QBMediaPlayerEncoderAudible::EncodeComplete(QBMediaPlayerSampleBuffer* buffer)
{
    return owner_ ? owner_->EncodeAudibleComplete(buffer) : NotValid;
}
unsigned QBMediaPlayerEncoderAudible::Error(unsigned error) { return owner_ ? owner_->ErrorOut(error) : NotValid; }
