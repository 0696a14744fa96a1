/*
 * Owns one engine audio output and guards access to it. CreateOpenAL is the way to get a wrapper
 * that holds an output; one constructed directly stays empty, and its status calls answer
 * NotValid. The player borrows the output through getCPPObject, so the wrapper must outlive that
 * use.
 */
#include "facade/QBObjCMediaPlayerAudiblizer.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playback/QBMediaPlayerAudiblizerOpenAL.h"

using namespace QBMediaPlayerStatus;

QBObjCMediaPlayerAudiblizer::QBObjCMediaPlayerAudiblizer() = default;
QBObjCMediaPlayerAudiblizer::~QBObjCMediaPlayerAudiblizer() = default;

std::unique_ptr<QBObjCMediaPlayerAudiblizer> QBObjCMediaPlayerAudiblizer::CreateOpenAL()
{
    std::unique_ptr<QBMediaPlayerAudiblizer> output(QBMediaPlayerAudiblizerOpenAL::Create(10));
    // Checked before the wrapper is made, so a caller gets null and not an empty wrapper.
    if (!output) return nullptr;
    auto wrapper = std::make_unique<QBObjCMediaPlayerAudiblizer>();
    wrapper->audiblizer_ = std::move(output);
    return wrapper;
}

int QBObjCMediaPlayerAudiblizer::getCPPObject(QBMediaPlayerAudiblizer** audiblizer) const
{
    if (!audiblizer_) return int(NotValid);
    if (!audiblizer) return int(BadArgument);
    *audiblizer = audiblizer_.get();
    return int(Success);
}

int QBObjCMediaPlayerAudiblizer::setNormalizedVolume(double volume)
{
    if (!audiblizer_) return int(NotValid);
    // Written so that NaN fails too.
    if (!(volume >= 0.0 && volume <= 1.0)) return int(BadArgument);
    return int(audiblizer_->SetNormalizedVolume(volume));
}

int QBObjCMediaPlayerAudiblizer::getNormalizedVolume(double* volume)
{
    if (!audiblizer_) return int(NotValid);
    if (!volume) return int(BadArgument);
    return int(audiblizer_->GetNormalizedVolume(volume));
}

// Any failure reads as 0.0, so an empty wrapper looks the same as silence; getNormalizedVolume
// tells them apart.
double QBObjCMediaPlayerAudiblizer::_normalizedVolume()
{
    double volume = 0.0;
    return getNormalizedVolume(&volume) == int(Success) ? volume : 0.0;
}
