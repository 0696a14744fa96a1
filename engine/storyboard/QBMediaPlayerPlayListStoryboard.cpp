#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/storyboard/QBMediaPlayerPlayListClassNode.h"

#include <cstdio>
#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;
using Entry = QBMediaPlayerPlayListEntry;

QBMediaPlayerPlayListStoryboard::QBMediaPlayerPlayListStoryboard()
{
    storyboardValid_ = QBMediaPlayerPlayListExtractable::IsValid();
}

QBMediaPlayerPlayListStoryboard* QBMediaPlayerPlayListStoryboard::Create(unsigned width, unsigned height,
                                                                         unsigned rate, unsigned scale,
                                                                         unsigned audioSampleRate,
                                                                         double pixelAspectRatio)
{
    if (!width || !height || !rate || !scale) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> p(new (std::nothrow) QBMediaPlayerPlayListStoryboard);
    if (!p || !p->IsValid() || Init(p.get(), width, height, rate, scale, audioSampleRate, pixelAspectRatio))
        return nullptr;
    return p.release();
}

QBMediaPlayerPlayListStoryboard* QBMediaPlayerPlayListStoryboard::Create(QBMediaPlayerPlayList* source,
                                                                         unsigned width, unsigned height,
                                                                         unsigned rate, unsigned scale,
                                                                         unsigned audioSampleRate,
                                                                         double pixelAspectRatio)
{
    if (!source || !source->IsValid() || !width || !height || !rate || !scale) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> p(new (std::nothrow) QBMediaPlayerPlayListStoryboard);
    if (!p || !p->IsValid() ||
        Init(p.get(), source, width, height, rate, scale, audioSampleRate, pixelAspectRatio))
        return nullptr;
    p->SetPlayListPropertiesHaveChanged(source->PlayListPropertiesHaveChanged());
    return p.release();
}

QBMediaPlayerPlayListStoryboard* QBMediaPlayerPlayListStoryboard::Create(QBMediaPlayerPlayList* source)
{
    if (!source || !source->IsValid()) return nullptr;
    unsigned width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0;
    double par = 1.0, head = 0.0;
    if (source->GetFrameDimensions(&width, &height) || source->GetPixelAspectRatio(&par) ||
        source->GetPlayRateAndScale(&rate, &scale) || source->GetAudioSampleRate(&sampleRate) ||
        source->GetNormalizedPlayHeadLocation(&head))
        return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> p(
        Create(source, width, height, rate, scale, sampleRate, par));
    if (!p) return nullptr;
    head = head < 0.0 ? 0.0 : (head > 1.0 ? 1.0 : head);
    if (p->SetNormalizedPlayHeadLocation(head, true, true)) return nullptr;
    return p.release();
}

// ---- Persistence ----

unsigned QBMediaPlayerPlayListStoryboard::Serialize(Node* node)
{
    return QBMediaPlayerPlayListClassNode::Write(this, node, kClassName);
}

unsigned QBMediaPlayerPlayListStoryboard::Deserialize(Node* node)
{
    return DeserializeAs(this, node);
}

unsigned QBMediaPlayerPlayListStoryboard::DeserializeAs(QBMediaPlayerPlayListStoryboard* p, Node* node)
{
    if (!p || !node || node->GetSerializedClassName() != kClassName) return BadArgument;
    Node* child = nullptr;
    unsigned s = QBMediaPlayerPlayListClassNode::Child(node, &child);
    if (s == Success) s = QBMediaPlayerPlayList::SelectiveDeserialize(p, child);
    p->storyboardValid_ = s == Success;
    return s;
}

unsigned QBMediaPlayerPlayListStoryboard::SerializeAsTemplate(Node* node)
{
    if (!IsValid()) return NotValid;
    if (!node) return BadArgument;
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> copy(Create(this));
    if (!copy) return Failed;
    unsigned s = copy->PrepareForStoryboardTemplateSerialization(0, 0);
    if (s == Success) {
        std::fputs("\n\n\n*****DumpTemplateEntries\n", stdout);
        copy->DumpTemplateEntries();
        s = copy->Serialize(node);
    }
    return s;
}

// ---- Attached pairs ----

unsigned QBMediaPlayerPlayListStoryboard::AttachPlayListEntryVisualAndAudible(Visual* visual, Audible* audible)
{
    if (!IsValid()) return NotValid;
    if (!visual || !audible) return BadArgument;
    if (unsigned s = QBMediaPlayerPlayList::AttachPlayListEntryVisualAndAudible(visual, audible)) return s;
    bool lowered = false;
    unsigned s = Success;
    {
        // The two entries sit in this playlist's tracks: they change under the tracks' locks.
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        unsigned v = 0, a = 0;
        s = visual->GetOriginalNumFrames(&v);
        if (s == Success) s = audible->GetOriginalNumPlayListFrames(&a);
        if (s == Success && a < v) s = visual->OverrideOriginalNumFrames(a);
        if (s == Success && v < a) s = audible->OverrideOriginalNumPlayListFrames(v);
        lowered = s == Success && a != v;
    }
    // A lowered length changes the tracks' layout, which the frame index must follow.
    if (lowered) s = ParsePlayList(TrackBoth, -1, true);
    if (s != Success) DetachPlayListEntry(visual);
    return s;
}

unsigned QBMediaPlayerPlayListStoryboard::SetPlayListEntryVisualAndAudible(Visual* visual, Audible* audible,
                                                                           unsigned visualTrack, unsigned entryIndex,
                                                                           unsigned audibleTrack,
                                                                           Visual** storedVisual,
                                                                           Audible** storedAudible)
{
    if (!IsValid()) return NotValid;
    if (!visual || !audible) return BadArgument;
    unsigned rate = 0, scale = 0;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    unsigned vt = 0, vp = 0, at = 0, ap = 0;
    if (unsigned s = visual->GetTotalNumFrames(rate, scale, &vt)) return s;
    if (unsigned s = visual->GetNumPlayableFrames(rate, scale, &vp)) return s;
    if (unsigned s = audible->GetTotalNumPlayListFrames(rate, scale, &at)) return s;
    if (unsigned s = audible->GetNumPlayablePlayListFrames(rate, scale, &ap)) return s;
    if (vt != at || vp != ap) return BadArgument;
    Visual* sv = nullptr;
    Audible* sa = nullptr;
    if (unsigned s = SetPlayListEntryVisual(visual, visualTrack, entryIndex, true, &sv)) return s;
    if (unsigned s = SetPlayListEntryAudible(audible, audibleTrack, entryIndex, true, &sa)) return s;
    if (unsigned s = AttachPlayListEntryVisualAndAudible(sv, sa)) return s;
    if (storedVisual) *storedVisual = sv;
    if (storedAudible) *storedAudible = sa;
    return Success;
}

#define QB_CHECKED(call)             \
    if (!IsValid()) return NotValid; \
    return QBMediaPlayerPlayList::call;

unsigned QBMediaPlayerPlayListStoryboard::SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(
    Visual* visual, Audible* audible, unsigned visualTrack, unsigned audibleTrack, unsigned frame,
    Visual** storedVisual, Audible** storedAudible)
{
    QB_CHECKED(SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(visual, audible, visualTrack, audibleTrack, frame,
                                                                    storedVisual, storedAudible))
}

unsigned QBMediaPlayerPlayListStoryboard::RemovePlayListEntryVisualAndAttachedAudible(unsigned track,
                                                                                      unsigned entryIndex)
{
    QB_CHECKED(RemovePlayListEntryVisualAndAttachedAudible(track, entryIndex))
}

unsigned QBMediaPlayerPlayListStoryboard::RemovePlayListEntryAudibleAndAttachedVisual(unsigned track,
                                                                                      unsigned entryIndex)
{
    QB_CHECKED(RemovePlayListEntryAudibleAndAttachedVisual(track, entryIndex))
}

unsigned QBMediaPlayerPlayListStoryboard::RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(
    unsigned track, unsigned entryIndex)
{
    QB_CHECKED(RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(track, entryIndex))
}

unsigned QBMediaPlayerPlayListStoryboard::RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(
    unsigned track, unsigned entryIndex)
{
    QB_CHECKED(RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(track, entryIndex))
}

unsigned QBMediaPlayerPlayListStoryboard::ReplacePlayListEntryVisual(Visual* target, Visual* source)
{
    QB_CHECKED(ReplacePlayListEntryVisual(target, source, std::string()))
}

unsigned QBMediaPlayerPlayListStoryboard::ReplacePlayListEntryAudible(Audible* target, Audible* source)
{
    QB_CHECKED(ReplacePlayListEntryAudible(target, source, std::string()))
}

#undef QB_CHECKED

bool QBMediaPlayerPlayListStoryboard::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(
    unsigned entryIndex)
{
    return QBMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0, entryIndex);
}

// ---- Extraction ----

unsigned QBMediaPlayerPlayListStoryboard::ExtractAssetEditingPlayList(
    Entry* entry, unsigned type, QBMediaPlayerPlayListAssetEditingStoryboard** result)
{
    if (!result) return BadArgument;
    QBMediaPlayerPlayListAssetEditing* made = *result;
    unsigned s = QBMediaPlayerPlayListExtractable::ExtractAssetEditingPlayList(entry, type, &made);
    if (s != Success && made && made != *result) {
        // Made but not positioned: nobody would own it, and it would block every guarded edit.
        ReleaseAssetEditingPlayList(made);
        delete made;
        made = nullptr;
    }
    if (s != Success) return s;
    auto* editor = dynamic_cast<QBMediaPlayerPlayListAssetEditingStoryboard*>(made);
    if (made && !editor) {
        ReleaseAssetEditingPlayList(made);
        delete made;
    }
    *result = editor;
    return editor ? Success : Failed;
}

unsigned QBMediaPlayerPlayListStoryboard::ExtractAssetEditingPlayList(
    unsigned type, unsigned ordinal, QBMediaPlayerPlayListAssetEditingStoryboard** result)
{
    if (!result) return BadArgument;
    struct Pick {
        bool visual;
        unsigned track;
        bool (*matches)(Entry* e);
    };
    Pick pick;
    switch (type) {
    case 10: pick = {true, 0, [](Entry* e) { return e->GetType() == Entry::TypeVideo; }}; break;
    case 11: pick = {true, 1, [](Entry* e) { return e->GetType() == Entry::TypeTitle; }}; break;
    case 12: pick = {true, 0, [](Entry* e) { return e->GetType() == Entry::TypeTitle; }}; break;
    case 13: pick = {true, 0, [](Entry* e) { return e->GetType() == Entry::TypeSolidColor; }}; break;
    case 15: pick = {false, 1, [](Entry* e) { return e->GetType() == Entry::TypeStandaloneAudio; }}; break;
    case 16: pick = {false, 1, [](Entry* e) { return e->GetType() == Entry::TypeSilence; }}; break;
    case 17: pick = {true, 0, [](Entry* e) { return static_cast<Visual*>(e)->HasTransition(); }}; break;
    default: return BadArgument;
    }
    Entry* found = nullptr;
    {
        std::mutex& lock = pick.visual ? visualTracksMapLock_ : audibleTracksMapLock_;
        std::lock_guard<std::mutex> g(lock);
        unsigned seen = 0;
        auto walk = [&](auto& tracks) {
            auto t = tracks.find(pick.track);
            if (t == tracks.end()) return;
            for (Entry* e : t->second)
                if (e && pick.matches(e) && seen++ == ordinal) {
                    found = e;
                    return;
                }
        };
        if (pick.visual)
            walk(visualTracksMap_);
        else
            walk(audibleTracksMap_);
    }
    if (!found) return Failed;
    unsigned s = ExtractAssetEditingPlayList(found, type, result);
    if (s == Success && !*result) return Failed;
    return s;
}
