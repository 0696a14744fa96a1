// The sound-item editor wrappers: the audible source, its fixed-length (music) and
// variable-length (silence) bases, and the music editor.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground.h"
#include "facade/QBObjCMediaPlayerFacadeForward.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"

using namespace QBMediaPlayerStatus;
using SA = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible;
using AF = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength;
using AV = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength;
using Music = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground;
using MusicBin = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin;
using qbfacade::forward;
using AudibleWrapper = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible;
using VariableLengthWrapper = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength;
using MusicWrapper = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio;

// Passes calls on a sound-item wrapper to the engine editor held in playList_, viewed as the
// engine class each call needs. The one-line methods get their whole body from a macro, which
// pastes the engine call after e-> inside a lambda and returns the resulting status. A method
// parameter named e would therefore be hidden by the lambda's own. The underscore accessors sit on
// top of these status methods and give up the status for a plain value. Music adds a factory from
// an edit-bin entry, and its getters tell an empty wrapper from one that holds another editor
// class.
#define QB_SA(call) return forward<SA>(playList_, [&](SA* e) { return e->call; })

// Sets both fades in one call, whatever the name suggests: i is the fade-in and o the fade-out.
// The pair accessors below rely on this order.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::setFadeInDuration(double i, double o) { QB_SA(SetFadeDuration(i, o)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::getFadeInDuration(double* i, double* o) { QB_SA(GetFadeDuration(i, o)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::atNormalizedPositionGetFade(double p, double rate, double scale, double* v)
{
    // The engine takes rate and scale first and the position after them, unlike this method. Both
    // counts lose their fraction, so 29.97 over 1 is evaluated as 29 over 1; pass 30000 and 1001
    // to keep that rate.
    QB_SA(GetFadeValue(QBMediaPlayerMath::TruncatedCount(rate), QBMediaPlayerMath::TruncatedCount(scale), p, v));
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::clearFade() { QB_SA(ClearFade()); }

#undef QB_SA

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::releaseSourceBinAsset(QBObjCMediaPlayerPlayListEntryAudible* audible)
{
    // An empty wrapper answers BadArgument here, not the 1 that the macro-built methods give.
    SA* e = source();
    if (!e) return int(BadArgument);
    QBMediaPlayerPlayListEntryAudible* a = nullptr;
    if (audible) {
        // A null wrapper is allowed and reaches the engine as a null entry. A wrapper that cannot
        // lend its entry ends the call here, before the editor is touched.
        if (const int s = audible->getCPPObject(&a)) return s;
    }
    return int(e->ReleaseSourceBinAsset(a));
}

double AudibleWrapper::_gainFadeInDurationSeconds()
{
    // Both durations are read together; index 0 picks the fade-in, and index 1 in the next
    // accessor picks the fade-out.
    return qbfacade::pairValue<0>(this, &AudibleWrapper::getFadeInDuration);
}
double AudibleWrapper::_gainFadeOutDurationSeconds()
{
    return qbfacade::pairValue<1>(this, &AudibleWrapper::getFadeInDuration);
}
// A failed read writes nothing: the other fade must not be zeroed by a guess.
void AudibleWrapper::set_gainFadeInDurationSeconds(double seconds)
{
    qbfacade::setPairValue<0>(this, &AudibleWrapper::getFadeInDuration, &AudibleWrapper::setFadeInDuration, seconds);
}
void AudibleWrapper::set_gainFadeOutDurationSeconds(double seconds)
{
    // The engine only accepts the two durations as a pair, so the current pair is read first. With
    // fades of 1.0 and 2.0, setting the fade-out to 0.5 writes 1.0 and 0.5.
    qbfacade::setPairValue<1>(this, &AudibleWrapper::getFadeInDuration, &AudibleWrapper::setFadeInDuration, seconds);
}

// ---- Fixed length ----

#define QB_AF(call) return forward<AF>(playList_, [&](AF* e) { return e->call; })

// The qualified name calls the playlist's own version directly, without virtual dispatch, so an
// override in the editor class does not run. Dropping the qualifier could change which points are
// set.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::setFrameIndexPointIn(unsigned f) { QB_AF(QBMediaPlayerPlayList::SetFrameIndexPointIn(f)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::setFrameIndexPointOut(unsigned f) { QB_AF(QBMediaPlayerPlayList::SetFrameIndexPointOut(f)); }

#undef QB_AF

// ---- Variable length (silence) ----

#define QB_AV(call) return forward<AV>(playList_, [&](AV* e) { return e->call; })

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::setAudioSampleRate(unsigned r) { QB_AV(SetAudioSampleRate(r)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::getAudioSampleRate(unsigned* r) { QB_AV(GetAudioSampleRate(r)); }
// The engine call's second argument is fixed at false, here and in the seconds setter, so users of
// the wrapper cannot choose it.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::setAudioDurationPlayListFrames(unsigned f) { QB_AV(SetAudioDurationPlayListFrames(f, false)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::getAudioDurationPlayListFrames(unsigned* f) { QB_AV(GetAudioDurationPlayListFrames(f)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::setAudioDurationSeconds(double s) { QB_AV(SetAudioDurationSeconds(s, false)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::getAudioDurationSeconds(double* s) { QB_AV(GetAudioDurationSeconds(s)); }

#undef QB_AV

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::getAudioDuration(std::string* t, unsigned f)
{
    // The engine takes the format before the text, the reverse of this method's parameters.
    return qbfacade::text<AV>(playList_, t, [&](AV* e, std::string* v) { return e->GetAudioDuration(f, v); });
}

unsigned VariableLengthWrapper::_audioSampleRate()
{
    // A 0 can also mean an empty wrapper or a failed read; call getAudioSampleRate when the
    // difference matters.
    return qbfacade::value(this, &VariableLengthWrapper::getAudioSampleRate);
}
unsigned VariableLengthWrapper::_audioDurationInPlayListFrames()
{
    return qbfacade::value(this, &VariableLengthWrapper::getAudioDurationPlayListFrames);
}
double VariableLengthWrapper::_audioDurationInSeconds()
{
    return qbfacade::value(this, &VariableLengthWrapper::getAudioDurationSeconds);
}

// ---- Music ----

std::unique_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio>
QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::CreateFromSourceBinAssetAudio(
    QBObjCMediaPlayerPlayListEntryAudible* audio, unsigned width, unsigned height, unsigned rate, unsigned scale)
{
    QBMediaPlayerPlayListEntryAudible* lent = nullptr;
    // A missing wrapper, a failed lending status and a null entry all end the same way, so the
    // caller learns only that no editor was made.
    if (!audio || audio->getCPPObject(&lent) != 0 || !lent) return nullptr;
    // An audible entry need not be music. The checked cast turns any other kind into null, which
    // the next line refuses before the engine factory sees it.
    auto* music = dynamic_cast<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*>(lent);
    if (!music) return nullptr;
    return qbfacade::wrapNewItem<MusicWrapper>(MusicBin::Create(music, width, height, rate, scale));
}

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::getFileName(std::string* name)
{
    if (!playList_) return int(NotValid);
    if (!name) return int(BadArgument);
    // Clearing comes after the argument checks but before the cast, so every later failure leaves
    // the caller with empty text and not an old name.
    name->clear();
    Music* e = dynamic_cast<Music*>(playList_);
    if (!e) return int(Failed);
    std::string value;
    // The engine fills a local string, so text it may have written before failing never reaches
    // the caller.
    const unsigned s = e->GetFileName(&value);
    if (s != Success) return int(s);
    *name = std::move(value);
    return 0;
}

// An empty wrapper answers 1 like every other forwarder: "success" with nothing written would
// let a caller take its own initial value for the file's.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::getDataFormat(unsigned* v)
{
    // The last argument to forward is the answer for an editor of another class. Testing playList_
    // first keeps the empty case at NotValid, so the two causes stay distinct.
    if (!playList_) return int(NotValid);
    return forward<Music>(playList_, [&](Music* e) { return e->GetDataFormat(v); }, int(Failed));
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::getTrackIndex(unsigned* v)
{
    if (!playList_) return int(NotValid);
    return forward<Music>(playList_, [&](Music* e) { return e->GetTrackIndex(v); }, int(Failed));
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::getAudioSampleRate(unsigned* v)
{
    if (!playList_) return int(NotValid);
    return forward<Music>(playList_, [&](Music* e) { return e->GetAudioSampleRate(v); }, int(Failed));
}

std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry>
QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::clipboardRepresentation()
{
    return qbfacade::binClipboardRepresentation<MusicBin>(playList_);
}

std::string QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::_fileName()
{
    std::string name;
    // The status can be dropped because name starts empty and getFileName fills it only on
    // success.
    getFileName(&name);
    return name;
}
// The status never stands in for the value.
unsigned MusicWrapper::_dataFormat() { return qbfacade::value(this, &MusicWrapper::getDataFormat); }
unsigned MusicWrapper::_trackIndex() { return qbfacade::value(this, &MusicWrapper::getTrackIndex); }
unsigned MusicWrapper::_audioSampleRate() { return qbfacade::value(this, &MusicWrapper::getAudioSampleRate); }
