/*
 * Puts an engine storyboard behind an owning wrapper, so that callers deal in status numbers and
 * smart pointers. The factories get an engine object from Storyboard::Create or from the caller
 * and pass it through Wrap, which either gives it to a new wrapper or deletes it. The other
 * methods look the engine object up through storyboard() on each call; without one they do nothing
 * or answer a fixed value, otherwise they forward to the engine. An item is edited by extracting
 * its playlist into a second wrapper and releasing it later, and the storyboard points at that
 * playlist in between.
 */
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/storyboard/QBMediaPlayerUndoState.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using Storyboard = QBMediaPlayerPlayListStoryboard;
using Wrapper = QBObjCMediaPlayerPlayListStoryboard::Wrapper;

// The base class holds the playlist under its general type, so the cast gives null both for an
// empty wrapper and for a playlist of another kind. The methods below treat the two alike.
Storyboard* QBObjCMediaPlayerPlayListStoryboard::storyboard() const { return dynamic_cast<Storyboard*>(playList_); }

// Takes the storyboard over in every case: after a null result it has been deleted, and the caller
// must not touch it again.
Wrapper QBObjCMediaPlayerPlayListStoryboard::Wrap(Storyboard* storyboard)
{
    if (!storyboard) return nullptr;
    Wrapper w(new (std::nothrow) QBObjCMediaPlayerPlayListStoryboard);
    // setCPPObject wants the address of a base-class pointer, so it works on this copy, while
    // `storyboard` keeps the address for the delete below.
    QBMediaPlayerPlayList* handed = storyboard;
    if (!w || w->setCPPObject(&handed) != 0) {
        delete storyboard;
        return nullptr;
    }
    return w;
}

Wrapper QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(unsigned width, unsigned height, unsigned rate,
                                                             unsigned scale, unsigned audioSampleRate,
                                                             double pixelAspectRatio)
{
    // A negative ratio is stopped here. A zero size or grid is left for Create to refuse with
    // null, which Wrap passes on.
    if (pixelAspectRatio < 0.0) return nullptr;
    return Wrap(Storyboard::Create(width, height, rate, scale, audioSampleRate, pixelAspectRatio));
}

Wrapper QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(QBObjCMediaPlayerPlayListStoryboard* source,
                                                                  unsigned width, unsigned height, unsigned rate,
                                                                  unsigned scale, unsigned audioSampleRate,
                                                                  double pixelAspectRatio)
{
    if (!source) return nullptr;
    // The storyboard goes in as its base class, so re-timing a storyboard and exporting an editing
    // playlist share one path.
    return CreateWithAEPL(source, width, height, rate, scale, audioSampleRate, pixelAspectRatio);
}

Wrapper QBObjCMediaPlayerPlayListStoryboard::CreateWithAEPL(QBObjCMediaPlayerPlayList* source, unsigned width,
                                                            unsigned height, unsigned rate, unsigned scale,
                                                            unsigned audioSampleRate, double pixelAspectRatio)
{
    if (!source || pixelAspectRatio < 0.0) return nullptr;
    // The playlist is only lent: the source wrapper still owns it, and Create builds a new
    // storyboard from it.
    QBMediaPlayerPlayList* lent = nullptr;
    if (source->getCPPObject(&lent) != 0 || !lent) return nullptr;
    return Wrap(Storyboard::Create(lent, width, height, rate, scale, audioSampleRate, pixelAspectRatio));
}

Wrapper QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(QBObjCMediaPlayerPlayListStoryboard* source)
{
    if (!source) return nullptr;
    QBMediaPlayerPlayList* lent = nullptr;
    if (source->getCPPObject(&lent) != 0 || !lent) return nullptr;
    return Wrap(Storyboard::Create(lent));
}

Wrapper QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(Storyboard* storyboard) { return Wrap(storyboard); }

Wrapper QBObjCMediaPlayerPlayListStoryboard::CreateWithUndoState(const QBMediaPlayerUndoState* state)
{
    if (!state) return nullptr;
    // `held` stays in scope until the copy is finished, and only the copy goes to the caller.
    auto held = state->state<QBObjCMediaPlayerPlayListStoryboard>();
    return held ? CreateWithStoryboard(held.get()) : nullptr;
}

// Works in two steps: the engine makes the playlist and links it to the storyboard, then `target`
// takes it over. Target and entry are tested before the first step, because an extraction leaves a
// link that would have to be undone.
int QBObjCMediaPlayerPlayListStoryboard::extractAssetEditingPlayList(
    QBObjCMediaPlayerPlayListAssetEditingStoryboard* target, unsigned type, QBMediaPlayerPlayListEntry* entry)
{
    Storyboard* s = storyboard();
    if (!s) return int(NotValid);
    // A target that cannot take the playlist is the caller's mistake: say so instead of
    // answering success with nothing extracted.
    if (!target || target->isValid() || !entry) return int(BadArgument);
    QBMediaPlayerPlayListAssetEditingStoryboard* made = nullptr;
    if (unsigned status = s->ExtractAssetEditingPlayList(entry, type, &made)) return int(status);
    // `made` is kept beside `handed` because the failure path needs the address in its own type,
    // whatever setCPPObject does to `handed`.
    QBMediaPlayerPlayList* handed = made;
    const int status = target->setCPPObject(&handed);
    if (status != 0) {
        // The storyboard points at the playlist until it is released: release, then delete.
        s->ReleaseAssetEditingPlayList(made);
        delete made;
    }
    return status;
}

int QBObjCMediaPlayerPlayListStoryboard::releaseAssetEditingPlayList(
    QBObjCMediaPlayerPlayListAssetEditingStoryboard* wrapper)
{
    Storyboard* s = storyboard();
    if (!s) return int(NotValid);
    // Nothing to release counts as success, so a caller can release without first asking whether
    // an extraction took place.
    if (!wrapper || !wrapper->isValid()) return int(Success);
    QBMediaPlayerPlayList* lent = nullptr;
    if (int status = wrapper->getCPPObject(&lent)) return status;
    // The cast only makes sure of the kind of playlist. Whether it is the one that is out is for
    // the storyboard to decide.
    auto* editing = dynamic_cast<QBMediaPlayerPlayListAssetEditing*>(lent);
    if (!editing) return int(Failed);
    return int(s->ReleaseAssetEditingPlayList(editing));
}

// The order counts: the silence needs the storyboard's sample rate to be created and must be
// fitted to the visual before the pair goes in. A step that fails returns before the insertion, so
// the tracks stay as they were.
int QBObjCMediaPlayerPlayListStoryboard::setPlayListEntryVisualWithSilence(QBObjCMediaPlayerPlayListEntryVisual* visual,
                                                                           unsigned index)
{
    Storyboard* s = storyboard();
    if (!s) return int(NotValid);
    QBMediaPlayerPlayListEntryVisual* entry = nullptr;
    if (!visual || visual->getCPPObject(&entry) != 0) return int(BadArgument);
    unsigned sampleRate = 0;
    if (const unsigned status = s->GetAudioSampleRate(&sampleRate)) return int(status);
    // The storyboard stores copies of both: the silence is ours to delete.
    const std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> silence(
        QBMediaPlayerPlayListEntryAudibleSilence::Create(1, sampleRate));
    if (!silence) return int(OutOfMemory);
    // Gives the silence the length of the visual. Without this step the picture and the sound
    // attached to it would differ in length.
    if (const unsigned status = entry->InitAnalogousSilence(silence.get())) return int(status);
    return int(s->SetPlayListEntryVisualAndAudible(entry, silence.get(), 0, index, 0, nullptr, nullptr));
}

int QBObjCMediaPlayerPlayListStoryboard::addDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(
    unsigned track, unsigned index)
{
    Storyboard* s = storyboard();
    return s ? int(s->AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(track, index)) : int(NotValid);
}

int QBObjCMediaPlayerPlayListStoryboard::addDefaultStoryboardStyleTransitionToEntryAudibleAndAttachedEntry(
    unsigned track, unsigned index)
{
    Storyboard* s = storyboard();
    return s ? int(s->AddDefaultStoryboardStyleTransitionToEntryAudibleAndAttachedEntry(track, index)) : int(NotValid);
}

namespace {

// Shared body of the formatted getters: `get` receives the storyboard and a string and returns an
// engine status. The caller's text is emptied first and filled only on success, so a failed call
// leaves no old value behind. Without a storyboard the text is not touched.
template <class Get>
int formatted(Storyboard* s, std::string* text, Get get)
{
    if (!s) return int(NotValid);
    if (!text) return int(BadArgument);
    text->clear();
    // `get` writes into a local string, so whatever it leaves there on failure does not reach the
    // caller.
    std::string value;
    const unsigned status = get(s, &value);
    if (status == Success) *text = std::move(value);
    return int(status);
}

}  // namespace

int QBObjCMediaPlayerPlayListStoryboard::getPointIn(std::string* text, unsigned format)
{
    // The lambda carries the format along and turns the order round: the engine takes the format
    // first, the wrapper the text.
    return formatted(storyboard(), text, [format](Storyboard* s, std::string* t) { return s->GetPointIn(format, t); });
}

int QBObjCMediaPlayerPlayListStoryboard::getPointOut(std::string* text, unsigned format)
{
    return formatted(storyboard(), text, [format](Storyboard* s, std::string* t) { return s->GetPointOut(format, t); });
}

int QBObjCMediaPlayerPlayListStoryboard::getTotalNumPlayableFrames(std::string* text, unsigned format)
{
    return formatted(storyboard(), text,
                     [format](Storyboard* s, std::string* t) { return s->GetTotalNumPlayableFrames(format, t); });
}

int QBObjCMediaPlayerPlayListStoryboard::getTotalNumLiveAreaFrames(std::string* text, unsigned format)
{
    return formatted(storyboard(), text,
                     [format](Storyboard* s, std::string* t) { return s->GetTotalNumLiveAreaFrames(format, t); });
}

int QBObjCMediaPlayerPlayListStoryboard::getPlayHeadLocation(std::string* text, unsigned format)
{
    return formatted(storyboard(), text,
                     [format](Storyboard* s, std::string* t) { return s->GetPlayHeadLocation(format, t); });
}

int QBObjCMediaPlayerPlayListStoryboard::getNumberOfEntriesMarkedAsReplacementRequired(unsigned* count)
{
    Storyboard* s = storyboard();
    if (!s) return int(NotValid);
    if (!count) return int(BadArgument);
    return int(s->GetNumberOfEntriesMarkedAsReplacementRequired(count));
}

unsigned QBObjCMediaPlayerPlayListStoryboard::get_numberOfEntriesMarkedAsReplacementRequired()
{
    unsigned count = 0;
    // A failed call and a true count of 0 look the same here. A caller who must tell them apart
    // uses the method that returns a status.
    return getNumberOfEntriesMarkedAsReplacementRequired(&count) == 0 ? count : 0;
}

bool QBObjCMediaPlayerPlayListStoryboard::allRequirementsSatisfiedForExportability()
{
    Storyboard* s = storyboard();
    return !s || s->AllRequirementsSatisfiedForExportability();
}

bool QBObjCMediaPlayerPlayListStoryboard::propertiesHaveChanged()
{
    Storyboard* s = storyboard();
    // An empty wrapper reports no change, whereas the exportability and lock questions answer true
    // for it.
    return s && s->PlayListPropertiesHaveChanged();
}

void QBObjCMediaPlayerPlayListStoryboard::setPropertiesHaveChanged(bool changed)
{
    if (Storyboard* s = storyboard()) s->SetPlayListPropertiesHaveChanged(changed);
}

void QBObjCMediaPlayerPlayListStoryboard::clearPropertiesHaveChanged()
{
    if (Storyboard* s = storyboard()) s->ClearPlayListPropertiesHaveChanged();
}

int QBObjCMediaPlayerPlayListStoryboard::setTemplateLockState(unsigned state)
{
    Storyboard* s = storyboard();
    if (!s) return int(NotValid);
    // The number is cast unchanged, so it must be a value of TemplateLockState. The 0 returned
    // afterwards says only that there was a storyboard to set it on.
    s->SetTemplateLockState(static_cast<QBMediaPlayerPlayList::TemplateLockState>(state));
    return int(Success);
}

bool QBObjCMediaPlayerPlayListStoryboard::isTemplateLocked()
{
    Storyboard* s = storyboard();
    // _templateLockState builds on this answer, so an empty wrapper reads as 1 there.
    return !s || s->IsTemplateLocked();
}

std::unique_ptr<QBObjCMediaPlayerSerializationObject> QBObjCMediaPlayerPlayListStoryboard::serializeAsTemplate()
{
    Storyboard* s = storyboard();
    if (!s) return nullptr;
    std::unique_ptr<QBMediaPlayerSerializationObject> node(QBMediaPlayerSerializationObject::Create());
    if (!node || s->SerializeAsTemplate(node.get()) != Success) return nullptr;
    // The wrapper's constructor takes the node through the address of a raw pointer and clears
    // that pointer when it takes over, so the delete below then acts on null. If the allocation
    // fails, the constructor does not run and `handed` still holds the node.
    QBMediaPlayerSerializationObject* handed = node.release();
    std::unique_ptr<QBObjCMediaPlayerSerializationObject> wrapper(new (std::nothrow)
                                                                      QBObjCMediaPlayerSerializationObject(&handed));
    delete handed;  // still ours when the wrapper did not take it
    return wrapper;
}
