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

SA* QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::sourceAudible() const { return dynamic_cast<SA*>(playList_); }

#define QB_SA(call) return forward<SA>(playList_, [&](SA* e) { return e->call; })

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::setNormalizedMasterGain(double g) { QB_SA(SetNormalizedMasterGain(g)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::GetNormalizedMasterGain(double* g) { QB_SA(GetNormalizedMasterGain(g)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::addRampedGainAtNormedPosition(double p, double v) { QB_SA(AddRampedGainNodeValue(p, v)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::setRampedGainAtNodeIndex(unsigned n, double v) { QB_SA(SetRampedGainNodeValue(n, v)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::setRampedGainAtNodeIndex(unsigned n, double p, double v) { QB_SA(SetRampedGainNodeValue(n, p, v, true)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::getRampedGainAtNodeIndex(unsigned n, double* p, double* v) { QB_SA(GetRampedGainNodeValue(n, p, v)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::removeRampedGainNode(unsigned n) { QB_SA(RemoveRampedGainNode(n)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::getRampedGainNodeCount(unsigned* n) { QB_SA(GetRampedGainNodeCount(n)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::getRampedGainAtNormedPosition(double p, double* v) { QB_SA(GetRampedGainValue(p, v)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::clearRampedGain() { QB_SA(ClearRampedGain()); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::setFadeInDuration(double i, double o) { QB_SA(SetFadeDuration(i, o)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::getFadeInDuration(double* i, double* o) { QB_SA(GetFadeDuration(i, o)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::atNormalizedPositionGetFade(double p, double rate, double scale, double* v)
{
    QB_SA(GetFadeValue(QBMediaPlayerMath::TruncatedCount(rate), QBMediaPlayerMath::TruncatedCount(scale), p, v));
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::clearFade() { QB_SA(ClearFade()); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::setTemplateRestriction(int r)
{
    QB_SA(SetTemplateRestriction(QBMediaPlayerPlayListEntry::TemplateRestriction(unsigned(r))));
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::getTemplateRestriction(int* r)
{
    return forward<SA>(playList_, [&](SA* e) {
        if (!r) return BadArgument;
        QBMediaPlayerPlayListEntry::TemplateRestriction value{};
        const unsigned s = e->GetTemplateRestriction(&value);
        if (s == Success) *r = int(value);
        return s;
    });
}

#undef QB_SA

bool QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::isReceptiveToPropertyEditing()
{
    SA* e = sourceAudible();
    return !e || e->IsReceptiveToPropertyEditing(true);
}

bool QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::isEditingTemplateSource()
{
    SA* e = sourceAudible();
    return !e || e->IsEditingTemplateSource(true);
}

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::releaseSourceBinAsset(QBObjCMediaPlayerPlayListEntryAudible* audible)
{
    SA* e = sourceAudible();
    if (!e) return int(BadArgument);
    QBMediaPlayerPlayListEntryAudible* a = nullptr;
    if (audible) {
        if (const int s = audible->getCPPObject(&a)) return s;
    }
    return int(e->ReleaseSourceBinAsset(a));
}

double QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::_normalizedMasterGain()
{
    double g = 0;
    return GetNormalizedMasterGain(&g) == 0 ? g : 0.0;
}
double QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::_gainFadeInDurationSeconds()
{
    double in = 0, out = 0;
    return getFadeInDuration(&in, &out) == 0 ? in : 0.0;
}
double QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::_gainFadeOutDurationSeconds()
{
    double in = 0, out = 0;
    return getFadeInDuration(&in, &out) == 0 ? out : 0.0;
}
// A failed read writes nothing: the other fade must not be zeroed by a guess.
void QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::set_gainFadeInDurationSeconds(double seconds)
{
    double in = 0, out = 0;
    if (getFadeInDuration(&in, &out) == 0) setFadeInDuration(seconds, out);
}
void QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible::set_gainFadeOutDurationSeconds(double seconds)
{
    double in = 0, out = 0;
    if (getFadeInDuration(&in, &out) == 0) setFadeInDuration(in, seconds);
}

// ---- Fixed length ----

#define QB_AF(call) return forward<AF>(playList_, [&](AF* e) { return e->call; })

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::setFrameIndexPointIn(unsigned f) { QB_AF(QBMediaPlayerPlayList::SetFrameIndexPointIn(f)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::setFrameIndexPointOut(unsigned f) { QB_AF(QBMediaPlayerPlayList::SetFrameIndexPointOut(f)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::setNormalizedPointIn(double p) { QB_AF(SetNormalizedPointIn(p, false)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::setNormalizedPointOut(double p) { QB_AF(SetNormalizedPointOut(p, false)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::transposeFrameIndexTerminalPoints(unsigned f) { QB_AF(TransposeFrameIndexTerminalPoints(f, false)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::transposeNormalizedTerminalPoints(double p) { QB_AF(TransposeNormalizedTerminalPoints(p, false)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::setPointInToCurrentPlayHeadLocation() { QB_AF(SetPointInToCurrentPlayHeadLocation()); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::setPointOutToCurrentPlayHeadLocation() { QB_AF(SetPointOutToCurrentPlayHeadLocation()); }

#undef QB_AF

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::getPointIn(std::string* t, unsigned f)
{
    return qbfacade::text<AF>(playList_, t, [&](AF* e, std::string* v) { return e->GetPointIn(f, v); });
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::getPointOut(std::string* t, unsigned f)
{
    return qbfacade::text<AF>(playList_, t, [&](AF* e, std::string* v) { return e->GetPointOut(f, v); });
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::getTotalNumPlayListFrames(std::string* t, unsigned f)
{
    return qbfacade::text<AF>(playList_, t, [&](AF* e, std::string* v) { return e->GetTotalNumPlayListFrames(f, v); });
}
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::getNumPlayablePlayListFrames(std::string* t, unsigned f)
{
    return qbfacade::text<AF>(playList_, t, [&](AF* e, std::string* v) { return e->GetNumPlayablePlayListFrames(f, v); });
}

// ---- Variable length (silence) ----

#define QB_AV(call) return forward<AV>(playList_, [&](AV* e) { return e->call; })

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::setAudioSampleRate(unsigned r) { QB_AV(SetAudioSampleRate(r)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::getAudioSampleRate(unsigned* r) { QB_AV(GetAudioSampleRate(r)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::setAudioDurationPlayListFrames(unsigned f) { QB_AV(SetAudioDurationPlayListFrames(f, false)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::getAudioDurationPlayListFrames(unsigned* f) { QB_AV(GetAudioDurationPlayListFrames(f)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::setAudioDurationSeconds(double s) { QB_AV(SetAudioDurationSeconds(s, false)); }
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::getAudioDurationSeconds(double* s) { QB_AV(GetAudioDurationSeconds(s)); }

#undef QB_AV

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::getAudioDuration(std::string* t, unsigned f)
{
    return qbfacade::text<AV>(playList_, t, [&](AV* e, std::string* v) { return e->GetAudioDuration(f, v); });
}

unsigned QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::_audioSampleRate()
{
    unsigned r = 0;
    return getAudioSampleRate(&r) == 0 ? r : 0;
}
unsigned QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::_audioDurationInPlayListFrames()
{
    unsigned f = 0;
    return getAudioDurationPlayListFrames(&f) == 0 ? f : 0;
}
double QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleVariableLength::_audioDurationInSeconds()
{
    double s = 0;
    return getAudioDurationSeconds(&s) == 0 ? s : 0.0;
}

// ---- Music ----

std::unique_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio>
QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::CreateFromSourceBinAssetAudio(
    QBObjCMediaPlayerPlayListEntryAudible* audio, unsigned width, unsigned height, unsigned rate, unsigned scale)
{
    QBMediaPlayerPlayListEntryAudible* lent = nullptr;
    if (!audio || audio->getCPPObject(&lent) != 0 || !lent) return nullptr;
    auto* music = dynamic_cast<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*>(lent);
    if (!music) return nullptr;
    std::unique_ptr<MusicBin> item(MusicBin::Create(music, width, height, rate, scale));
    if (!item || !item->IsValid()) return nullptr;
    auto wrapper = std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio>();
    QBMediaPlayerPlayList* handed = item.release();
    if (wrapper->setCPPObject(&handed) != 0) {
        delete handed;
        return nullptr;
    }
    return wrapper;
}

int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::getFileName(std::string* name)
{
    if (!playList_) return int(NotValid);
    if (!name) return int(BadArgument);
    name->clear();
    Music* e = dynamic_cast<Music*>(playList_);
    if (!e) return int(Failed);
    std::string value;
    const unsigned s = e->GetFileName(&value);
    if (s != Success) return int(s);
    *name = std::move(value);
    return 0;
}

// An empty wrapper answers 1 like every other forwarder: "success" with nothing written would
// let a caller take its own initial value for the file's.
int QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::getDataFormat(unsigned* v)
{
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
    auto* bin = dynamic_cast<MusicBin*>(playList_);
    if (!bin) return nullptr;
    QBMediaPlayerClipboardRepresentationPlayListEntry* r = bin->ClipboardRepresentation();
    if (!r) return nullptr;
    return std::make_unique<QBObjCMediaPlayerClipboardRepresentationPlayListEntry>(&r);
}

std::string QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::_fileName()
{
    std::string name;
    getFileName(&name);
    return name;
}
// The status never stands in for the value.
unsigned QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::_dataFormat()
{
    unsigned v = 0;
    return getDataFormat(&v) == 0 ? v : 0;
}
unsigned QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::_trackIndex()
{
    unsigned v = 0;
    return getTrackIndex(&v) == 0 ? v : 0;
}
unsigned QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::_audioSampleRate()
{
    unsigned v = 0;
    return getAudioSampleRate(&v) == 0 ? v : 0;
}
