/*
 * Wraps the engine's editor of one video item: file facts, importer settings, speed and speed
 * ramp, template flags and the sound of the clip. Most methods check that the wrapper holds an
 * object, cast it to the video editor and return the engine's status, with 1 for empty and 5 for
 * another class. The speed is the exception in substance: it is kept as a speed and a multiplier,
 * which setSpeed and getSpeed treat as one value. The binding accessors at the end call the status
 * methods and replace failures with fixed fallbacks.
 */
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin.h"
#include "facade/QBObjCMediaPlayerFacadeForward.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

#include <cmath>

using namespace QBMediaPlayerStatus;
using V = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using Bin = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin;
using Wrapper = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using qbfacade::forward;

// Null for an empty wrapper and for another class alike. Methods that must answer 1 for the first
// and 5 for the second therefore test playList_ before calling this.
V* Wrapper::video() const { return dynamic_cast<V*>(playList_); }

// 1 empty, 5 another class, else the engine's.
#define QB_V(call)                        \
    if (!playList_) return int(NotValid); \
    return forward<V>(playList_, [&](V* e) { return e->call; }, int(Failed))
// The same, with 2 for a null out-pointer before the engine is asked.
#define QB_V_OUT(out, call)                                  \
    if (!playList_) return int(NotValid);                    \
    return forward<V>(                                       \
        playList_, [&](V* e) { return (out) ? e->call : BadArgument; }, int(Failed))

std::unique_ptr<Wrapper> Wrapper::CreateFromSourceBinAssetVideo(QBObjCMediaPlayerPlayListEntryVisual* video,
                                                                QBObjCMediaPlayerPlayListEntryAudible* audio)
{
    QBMediaPlayerPlayListEntryVisual* v = nullptr;
    // The video entry is required and must be a video clip; a still or a title gives null.
    if (!video || video->getCPPObject(&v) != 0 || !v) return nullptr;
    auto* clip = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(v);
    if (!clip) return nullptr;
    QBMediaPlayerPlayListEntryAudible* a = nullptr;
    // The audio is optional, and without it the editor is created with a null audio entry. An
    // audio wrapper that is given but empty, failing or of another kind makes the whole creation
    // fail, so the caller never gets a silent editor by surprise.
    if (audio) {
        if (audio->getCPPObject(&a) != 0 || !a || !dynamic_cast<QBMediaPlayerPlayListEntryAudibleClipAudio*>(a))
            return nullptr;
    }
    return qbfacade::wrapNewItem<Wrapper>(Bin::Create(clip, a));
}

QBMediaPlayerPlayList* Wrapper::takeCPPObject()
{
    // Hands the raw pointer to the caller and forgets it. From then on this wrapper behaves as
    // empty: the status calls mostly answer 1, and the yes/no queries take their empty answers.
    QBMediaPlayerPlayList* p = playList_;
    playList_ = nullptr;
    return p;
}

int Wrapper::getFileName(std::string* name)
{
    if (!playList_) return int(NotValid);
    if (!name) return int(BadArgument);
    // Cleared before the class test, so status 5 also leaves an empty name. With an empty wrapper
    // the caller's string is left alone.
    name->clear();
    V* e = video();
    if (!e) return int(Failed);
    // A local receives the name, so a failed engine call cannot leave part of it with the caller.
    std::string value;
    const unsigned s = e->GetFileName(&value);
    if (s != Success) return int(s);
    *name = std::move(value);
    return 0;
}

// The macro is the whole body. The pointer goes to the engine as it is, with no null check on this
// side.
int Wrapper::getCodecFourCC(unsigned* code) { QB_V(GetCodecFourCC(code)); }
int Wrapper::getStartingUniqueFrameNumber(unsigned* n) { QB_V(GetStartingUniqueFrameNumber(n)); }

int Wrapper::getVideoEncodeFormat(int* format)
{
    if (!playList_) return int(NotValid);
    return forward<V>(playList_, [&](V* e) {
        // The null test sits inside the callback, which runs only for a video editor, so another
        // class answers 5 even when the pointer is null. The engine's unsigned value passes
        // through a local, and the caller's int is written only on success.
        if (!format) return BadArgument;
        unsigned value = 0;
        const unsigned s = e->GetVideoEncodeFormat(&value);
        if (s == Success) *format = int(value);
        return s;
    }, int(Failed));
}

int Wrapper::setImporterUserData(const QBObjCMediaPlayerImporterUserData* userData)
{
    if (!playList_) return int(NotValid);
    V* e = video();
    if (!e) return int(Failed);
    // Null user data is allowed and is passed on as null. Only a wrapper that is present but
    // cannot give its object stops the call, with that wrapper's own status.
    QBMediaPlayerImporterUserData* data = nullptr;
    if (userData) {
        if (const int s = userData->getCPPObject(&data)) return s;
    }
    return int(e->SetImporterUserData(data));
}

int Wrapper::getImporterUserData(std::unique_ptr<QBObjCMediaPlayerImporterUserData>* userData)
{
    if (!playList_) return int(NotValid);
    // The output must start out null. A pointer that already holds a wrapper is left as it is and
    // 0 is returned, so a caller who wants fresh settings has to reset it first.
    if (!userData || *userData) return 0;
    V* e = video();
    if (!e) return int(Failed);
    int subtype = 0;
    // Two-step read: this first call passes no buffer and asks only for the subtype, so that an
    // object of the matching class can be created for the second call to fill.
    if (const unsigned s = e->GetImporterUserData(nullptr, &subtype)) return int(s);
    // Only this one subtype can be created here, so settings of any other kind answer 5.
    if (subtype != QBMediaPlayerImporterUserDataQBHD::kSubtype) return int(Failed);
    std::unique_ptr<QBMediaPlayerImporterUserData> data(QBMediaPlayerImporterUserDataQBHD::Create());
    if (!data) return int(Failed);
    if (const unsigned s = e->GetImporterUserData(data.get(), &subtype)) return int(s);
    // Ownership moves through this raw pointer. If the new wrapper takes the object it clears the
    // pointer, and the delete below has nothing to do.
    QBMediaPlayerImporterUserData* handed = data.release();
    *userData = std::make_unique<QBObjCMediaPlayerImporterUserData>(&handed);
    delete handed;  // still ours only when the wrapper did not take it
    return 0;
}

int Wrapper::setImporterUserDataIsTrivial() { QB_V(SetImporterUserDataIsTrivial()); }
int Wrapper::setSwapChannels(bool swap) { QB_V(SetSwapChannels(swap)); }
int Wrapper::getSwapChannels(bool* swap) { QB_V(GetSwapChannels(swap)); }
int Wrapper::addRampedSpeedNodeAfterExistingNodeIndex(unsigned n) { QB_V(AddRampedSpeedNode(n)); }
int Wrapper::setRampedSpeedNodeAtIndexWithNormedPosition(unsigned n, double p) { QB_V(SetRampedSpeedNodeNormedPosition(n, p)); }
int Wrapper::setRampedSpeedNodeAtIndexWithSpeed(unsigned n, double s) { QB_V(SetRampedSpeedNodeSpeed(n, s)); }
// Sets position and speed of a node in one engine call. Node indices, positions and speeds are not
// range-checked in any of these node methods; the engine's status tells whether they were
// accepted.
int Wrapper::setRampedSpeedNodeAtIndex(unsigned n, double p, double s) { QB_V(SetRampedSpeedNodeNormedPositionAndSpeed(n, p, s)); }
int Wrapper::getRampedSpeedNodeAtIndex(unsigned n, double* p, double* s) { QB_V(GetRampedSpeedNodeNormedPositionAndSpeed(n, p, s)); }
int Wrapper::removeRampedSpeedNodeAtNodeIndex(unsigned n) { QB_V(RemoveRampedSpeedNode(n)); }
int Wrapper::getRampedSpeedNodeCount(unsigned* n) { QB_V(GetRampedSpeedNodeCount(n)); }
int Wrapper::resetRampedSpeedToDefault() { QB_V(ResetRampedSpeedToDefault()); }
int Wrapper::setSpeedMultiplier(double m) { QB_V(SetSpeedMultiplier(m)); }
int Wrapper::getSpeedMultiplier(double* m) { QB_V(GetSpeedMultiplier(m)); }
int Wrapper::setPlaybackBeginsInForwardDirection(bool f) { QB_V(SetPlaybackBeginsInForwardDirection(f)); }
int Wrapper::getPlaybackBeginsInForwardDirection(bool* f) { QB_V(GetPlaybackBeginsInForwardDirection(f)); }

int Wrapper::setSpeed(double speed)
{
    if (!playList_) return int(NotValid);
    V* e = video();
    if (!e) return int(Failed);
    // For an entry taken from a locked template only the multiplier may carry the speed. The sign
    // is dropped, so -2 is stored as multiplier 2 and getSpeed then reports 2.
    if (e->IsEditingEntryExtractedFromTemplateLockedPlayList()) return int(e->SetSpeedMultiplier(std::fabs(speed)));

    // The speed and the multiplier's reset are one edit: the storyboard hears of it once, and
    // a refused speed leaves the multiplier as it was.
    double speedBefore = 0, multiplierBefore = 0;
    // Taken before the edit to detect a real change afterwards. If either value cannot be read,
    // the edit is treated as a change, so a needed notification is not lost.
    const bool known = e->GetSpeed(&speedBefore) == Success && e->GetSpeedMultiplier(&multiplierBefore) == Success;
    // Holds back the engine's own change notice while both values are written. There must be no
    // return between this line and the matching false, or the editor would stay silent for later
    // edits.
    e->InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(true);
    const unsigned s = e->SetSpeed(speed);
    // The multiplier goes back to 1 because getSpeed returns the product: with a leftover
    // multiplier of 2, setting 3 would read back as 6. It is skipped when the speed was refused.
    const unsigned m = s == Success ? e->SetSpeedMultiplier(1.0) : Success;
    e->InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(false);
    if (s != Success) return int(s);
    double speedAfter = 0, multiplierAfter = 0;
    // Compares the two stored values, not their product. Going from speed 1 with multiplier 2 to
    // speed 2 with multiplier 1 still counts as a change, although getSpeed gives 2 both times.
    // Setting the same speed again sends no notice.
    const bool changed = !known || e->GetSpeed(&speedAfter) != Success ||
                         e->GetSpeedMultiplier(&multiplierAfter) != Success || speedAfter != speedBefore ||
                         multiplierAfter != multiplierBefore;
    if (changed) e->SetExtractablePlayListBeingEditedPropertiesHaveChanged(true);
    // If only the multiplier's reset failed, the answer is 5 instead of the engine's status. The
    // new speed stays in place, and listeners have already been told of it.
    return m == Success ? 0 : int(Failed);
}

int Wrapper::getSpeed(double* speed)
{
    if (!playList_) return int(NotValid);
    if (!speed) return int(BadArgument);
    V* e = video();
    if (!e) return int(Failed);
    double multiplier = 0;
    // The multiplier is needed on both paths, so it is read first. The caller's value is written
    // only once every read has succeeded.
    if (const unsigned s = e->GetSpeedMultiplier(&multiplier)) return int(s);
    if (e->IsEditingEntryExtractedFromTemplateLockedPlayList()) {
        *speed = multiplier;
        return 0;
    }
    double value = 0;
    // The effective speed is the product: speed -1.5 with multiplier 2 reads as -3. A locked
    // template entry has returned above with the multiplier alone, matching what setSpeed writes
    // there.
    if (const unsigned s = e->GetSpeed(&value)) return int(s);
    *speed = value * multiplier;
    return 0;
}

bool Wrapper::rampedSpeedIsTrivial()
{
    // An empty wrapper counts as having no ramp and answers true, while an editor of another class
    // answers false.
    if (!playList_) return true;
    V* e = video();
    return e && e->RampedSpeedIsTrivial();
}

bool Wrapper::rampedSpeedIsTrivialUnequivocal()
{
    if (!playList_) return true;
    V* e = video();
    return e && e->RampedSpeedIsTrivialUnequivocal();
}

// The 0.0 and 1.0 give the engine the full normalized span. In this group a null output answers 2
// without a call to the engine, but only after the class test, so another class still answers 5.
int Wrapper::mapFullSpanPlaybackFrameIndexToSourceFrameIndex(unsigned f, unsigned* out) { QB_V_OUT(out, MapPlaybackFrameIndexToSourceFrameIndex(0.0, 1.0, f, out)); }
int Wrapper::mapFullSpanPlaybackLocationToSourceFrameIndexAllowingSubframes(double l, unsigned* out) { QB_V_OUT(out, MapPlaybackLocationToSourceFrameIndexAllowingSubframes(l, out)); }
int Wrapper::mapFullSpanPlaybackLocationToSourceLocation(double l, double* out) { QB_V_OUT(out, MapPlaybackLocationToSourceLocation(l, out)); }
int Wrapper::mapFullSpanSourceFrameIndexToNormalizedPlaybackLocation(unsigned f, double* out) { QB_V_OUT(out, MapSourceFrameIndexToNormalizedPlaybackLocation(f, out)); }
int Wrapper::mapFullSpanSourceLocationToNormalizedPlaybackLocation(double l, double* out) { QB_V_OUT(out, MapNormalizedSourceLocationToNormalizedPlaybackLocation(l, out)); }
int Wrapper::setSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(double s) { QB_V(SetSpeedKeyframeAtCurrentPlayheadLocationUnequivocal(s)); }
int Wrapper::getSpeedAtCurrentPlayheadLocationUnequivocal(double* out) { QB_V_OUT(out, GetSpeedAtCurrentPlayheadLocationUnequivocal(out)); }
int Wrapper::usingDirectionGetPlaybackLocationOfNextSpeedNodeUnequivocal(int d, double* out) { QB_V_OUT(out, GetNormalizedPlaybackLocationOfNextSpeedKeyframeUnequivocal(d, out)); }

bool Wrapper::currentPlayheadLocationIsSpeedKeyframeUnequivocal()
{
    V* e = video();
    // The answer is also kept in the member, and an empty wrapper or another class stores false,
    // so no stale true survives from an earlier playhead position.
    isSpeedKeyframe_ = e && e->CurrentPlayheadLocationIsSpeedKeyframeUnequivocal();
    return isSpeedKeyframe_;
}

int Wrapper::removeSpeedKeyframeAtCurrentPlayheadLocationUnequivocal()
{
    // With no object there is nothing to remove, so this answers 0. The test has to come before
    // the macro, which would answer 1.
    if (!playList_) return 0;
    QB_V(RemoveSpeedKeyframeAtCurrentPlayheadLocationUnequivocal());
}

int Wrapper::setTemplateSourceIgnoresSpeed(bool on) { QB_V(SetTemplateSourceIgnoresSpeed(on)); }
int Wrapper::setTemplateEntryOptionalReplaceIgnoresSpeedRamp(bool on) { QB_V(SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(on)); }
int Wrapper::setTemplateSourceIgnoresImporterUserData(bool on) { QB_V(SetTemplateSourceIgnoresImporterUserData(on)); }
bool Wrapper::templateSourceIgnoresSpeed()
{
    V* e = video();
    // Like the three queries after it, this answers false for an empty wrapper and for another
    // class, so false does not prove that a video editor is present.
    return e && e->TemplateSourceIgnoresSpeed();
}
bool Wrapper::templateEntryOptionalReplaceIgnoresSpeedRamp()
{
    V* e = video();
    return e && e->TemplateEntryOptionalReplaceIgnoresSpeedRamp();
}
bool Wrapper::templateEntryOptionalReplaceIgnoresSpeedRampConditional()
{
    V* e = video();
    return e && e->TemplateEntryOptionalReplaceIgnoresSpeedRampConditional();
}
bool Wrapper::templateSourceIgnoresImporterUserData()
{
    V* e = video();
    return e && e->TemplateSourceIgnoresImporterUserData();
}

int Wrapper::getAudioDataFormat(unsigned* v) { QB_V(GetAudioDataFormat(v)); }
int Wrapper::getAudioTrackIndex(unsigned* v) { QB_V(GetAudioTrackIndex(v)); }
int Wrapper::getAudioSampleRate(unsigned* v) { QB_V(GetAudioSampleRate(v)); }
int Wrapper::setAudioNormalizedMasterGain(double g) { QB_V(SetAudioNormalizedMasterGain(g)); }
int Wrapper::getAudioNormalizedMasterGain(double* g) { QB_V(GetAudioNormalizedMasterGain(g)); }
int Wrapper::setAudioMuted(bool m) { QB_V(SetAudioMuted(m)); }
int Wrapper::getAudioMuted(bool* m) { QB_V(GetAudioMuted(m)); }

#undef QB_V
#undef QB_V_OUT

std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> Wrapper::clipboardRepresentation()
{
    return qbfacade::binClipboardRepresentation<Bin>(playList_);
}

std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> Wrapper::clipboardRepresentation(
    const QBObjCMediaPlayerImporterUserData* userData, bool trivial)
{
    // Only an edit-bin editor has a clipboard payload; a video editor on the storyboard gives null
    // here.
    auto* bin = dynamic_cast<Bin*>(playList_);
    if (!bin) return nullptr;
    QBMediaPlayerImporterUserData* data = nullptr;
    // User data that cannot be unwrapped cancels the copy, so the clipboard never gets the clip
    // without the settings the caller asked for.
    if (userData && userData->getCPPObject(&data) != 0) return nullptr;
    QBMediaPlayerClipboardRepresentationPlayListEntry* r =
        userData ? bin->ClipboardRepresentation(data, trivial) : bin->ClipboardRepresentation();
    if (!r) return nullptr;
    return std::make_unique<QBObjCMediaPlayerClipboardRepresentationPlayListEntry>(&r);
}

// ---- Binding accessors ----

std::string Wrapper::_fileName()
{
    std::string name;
    getFileName(&name);
    return name;
}

namespace {

// Runs a status getter on a local and returns the fallback for any nonzero status, even if the
// getter had already written to the local. T is deduced from both the fallback and the return use,
// so 0u and 0 pick different pointer types for the callback.
template <class T, class Get>
T valueOr(T fallback, Get get)
{
    T value = fallback;
    return get(&value) == 0 ? value : fallback;
}

}  // namespace

unsigned Wrapper::_videoCodecFourCC() { return valueOr(0u, [&](unsigned* v) { return getCodecFourCC(v); }); }
// Falls back to 1 where the other counters use 0, so an unreadable clip reports a first frame
// number of 1.
unsigned Wrapper::_startingUniqueFrameNumber() { return valueOr(1u, [&](unsigned* v) { return getStartingUniqueFrameNumber(v); }); }
int Wrapper::_videoEncodeFormat() { return valueOr(0, [&](int* v) { return getVideoEncodeFormat(v); }); }
std::unique_ptr<QBObjCMediaPlayerImporterUserData> Wrapper::_importerUserData()
{
    // Starts out null, as getImporterUserData requires before it will fill it. On failure the null
    // pointer is returned.
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> data;
    getImporterUserData(&data);
    return data;
}
bool Wrapper::_swapChannels() { return valueOr(false, [&](bool* v) { return getSwapChannels(v); }); }
unsigned Wrapper::_audioDataFormat() { return valueOr(0u, [&](unsigned* v) { return getAudioDataFormat(v); }); }
unsigned Wrapper::_audioTrackIndex() { return valueOr(0u, [&](unsigned* v) { return getAudioTrackIndex(v); }); }
unsigned Wrapper::_audioSampleRate() { return valueOr(0u, [&](unsigned* v) { return getAudioSampleRate(v); }); }
double Wrapper::_audioNormalizedMasterGain() { return valueOr(0.0, [&](double* v) { return getAudioNormalizedMasterGain(v); }); }
bool Wrapper::_audioMuted() { return valueOr(false, [&](bool* v) { return getAudioMuted(v); }); }
// A failed read gives a marker value instead of 0, so a bound view can tell it from a real speed.
double Wrapper::_speed() { return valueOr(kNoSpeed, [&](double* v) { return getSpeed(v); }); }
void Wrapper::set_speed(double speed)
{
    // The marker is ignored, so a view that writes back what it got from a failed read does not
    // change the clip.
    if (speed != kNoSpeed) setSpeed(speed);
}
double Wrapper::_speedMultiplier() { return valueOr(0.0, [&](double* v) { return getSpeedMultiplier(v); }); }
bool Wrapper::_playbackBeginsInForwardDirection()
{
    return valueOr(false, [&](bool* v) { return getPlaybackBeginsInForwardDirection(v); });
}
double Wrapper::_speedKeyframeAtCurrentPlayheadLocationUnequivocal()
{
    // Falls back to 1, normal speed, because 0 would look like a frozen picture.
    return valueOr(1.0, [&](double* v) { return getSpeedAtCurrentPlayheadLocationUnequivocal(v); });
}
unsigned Wrapper::_rampedSpeedNodeCount() { return valueOr(0u, [&](unsigned* v) { return getRampedSpeedNodeCount(v); }); }

void Wrapper::set_templateRestriction(int restriction)
{
    // The base class stores the restriction first; the flags are then brought into line with it.
    // Restriction 0 clears both flags. Any other value turns on only the enabling flag and leaves
    // the baked-in flag as it was, so that choice survives a switch between two nonzero
    // restrictions.
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual::set_templateRestriction(restriction);
    if (restriction == 0) {
        set_templateSourcePropertiesBakedIn(false);
        set_templateSourceEnablePropertiesBakedIn(false);
    } else {
        set_templateSourceEnablePropertiesBakedIn(true);
    }
}
