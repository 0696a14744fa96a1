// The playlist's diagnostic dumps to standard output: the lines printed for each kind of entry,
// and the playlist's own dumps of its tracks, template entries, entry addresses, attachments and
// association snapshot, which walk the tracks under their locks and print those lines.

#include "engine/playlist/QBMediaPlayerPlayListDump.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

using namespace QBMediaPlayerStatus;
using Entry = QBMediaPlayerPlayListEntry;

namespace {

// Prints the state of a playlist as text for diagnosis. The methods of QBMediaPlayerPlayListDump
// turn a single entry or transition into a string, and the playlist's own methods walk its tracks,
// attachments or associations and send the text to standard output. Visual and audible tracks are
// walked one after the other, each under its own lock, so the two locks are not held together
// here. A playlist that isn't valid gets NotValid and prints nothing. The association dump also
// takes a new snapshot before it prints.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...)
{
    // Two passes need two argument lists: the first call measures the text and uses up a, so b has
    // to be copied from it beforehand for the second call.
    va_list a, b;
    va_start(a, f);
    va_copy(b, a);
    const int n = std::vsnprintf(nullptr, 0, f, a);
    va_end(a);
    // The extra element holds the terminating zero, which the measured length leaves out. A failed
    // measurement gives a negative n and a one-character buffer, so the result is an empty string.
    std::vector<char> text(n > 0 ? std::size_t(n) + 1 : 1);
    std::vsnprintf(text.data(), text.size(), f, b);
    va_end(b);
    return text.data();
}

// Holds an entry's transition lock for the length of a scope, so the early returns in the
// transition lines release it as well. The entry has to outlive the guard.
template <class E>
struct Locked {
    explicit Locked(E* e) : e_(e) { e_->LockTransition(); }
    ~Locked() { e_->UnlockTransition(); }
    E* e_;
};

}  // namespace

// A forward slash is looked for only if the path has no backslash: "/media/a.mp4" gives "a.mp4",
// but "C:\a/b.mp4" gives "a/b.mp4". A path without separators comes back whole, and one that ends
// in its separator gives an empty string.
std::string QBMediaPlayerPlayListDump::basefile(const std::string& path)
{
    auto cut = path.find_last_of('\\');
    if (cut == std::string::npos) cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The type decides both the wording and the static_cast, so each cast is made only under the
// matching case. Rate, scale and length start at zero, which is what is printed if a getter
// doesn't fill them. The length is counted on the playlist's grid, while Rt and Sc are the entry's
// own.
std::string QBMediaPlayerPlayListDump::VisualEntryLine(QBMediaPlayerPlayListEntryVisual* e, unsigned playRate,
                                                       unsigned playScale)
{
    unsigned rate = 0, scale = 0, frames = 0;
    e->GetFrameRateAndScale(&rate, &scale);
    e->GetNumPlayableFrames(playRate, playScale, &frames);
    Entry::TemplateRestriction r = Entry::None;
    e->GetTemplateRestriction(&r);
    switch (e->GetType()) {
    case Entry::TypeSolidColor: {
        double c[4] = {0, 0, 0, 0};
        static_cast<QBMediaPlayerPlayListEntryVisualSolidColor*>(e)->GetColor(&c[0], &c[1], &c[2], &c[3]);
        return format("| SolidColor - Colors R:%0.2f G:%0.2f B:%0.2f A:%0.2f  Rt:%d  Sc:%d  PlLen:%d  "
                      "TemplateRestriction:%d|",
                      c[0], c[1], c[2], c[3], int(rate), int(scale), int(frames), int(r));
    }
    case Entry::TypeTitle: {
        std::string text;
        static_cast<QBMediaPlayerPlayListEntryVisualTitle*>(e)->GetTitleString(&text);
        return format("| Title - Contents:\"%s\"  Rt:%d  Sc:%d  PlLen:%d  TemplateRestriction:%d|", text.c_str(),
                      int(rate), int(scale), int(frames), int(r));
    }
    case Entry::TypeVideo: {
        std::string name;
        static_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e)->GetFileName(&name);
        double i, o, in, on;
        e->GetNormalizedPointIn(&i);
        e->GetNormalizedPointOut(&o);
        e->GetNormalizedPointInNonStoryboardStyleTransitionAbstracted(&in);
        e->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&on);
        unsigned fi = 0, fo = 0;
        e->GetFrameIndexPointIn(&fi);
        e->GetFrameIndexPointOut(&fo);
        return format("| Video - FN:%s  Rt:%d  Sc:%d  PlLen:%d  In:%0.6f  Out:%0.6f  InAbs:%0.6f  OutAbs:%0.6f  "
                      "FrameIndexIn:%d  FrameIndexOut:%d  TemplateRestriction:%d|",
                      basefile(name).c_str(), int(rate), int(scale), int(frames), i, o, in, on, int(fi), int(fo),
                      int(r));
    }
    // Types without a case of their own, TypeGraphic among them, are printed here with just the
    // common values.
    default: return format("| UnknownVisual - Rt:%d  Sc:%d  PlLen:%d  |", int(rate), int(scale), int(frames));
    }
}

// Gives the transition between an entry and its successor, or an empty string if there is no
// successor or no transition. The caller can therefore append the result without testing it.
std::string QBMediaPlayerPlayListDump::VisualTransitionLine(QBMediaPlayerPlayListEntryVisual* e,
                                                            QBMediaPlayerPlayListEntryVisual* next,
                                                            unsigned playRate, unsigned playScale)
{
    if (!next) return {};
    // The transition belongs to e and is read through a plain pointer, so the lock is taken before
    // GetTransition and held until the line has been built.
    Locked<QBMediaPlayerPlayListEntryVisual> g(e);
    auto* t = e->GetTransition();
    if (!t) return {};
    // Starting at 1 and 0 puts the front start at the very end of the first entry and the back end
    // at the very beginning of the second, which amounts to a transition of no length.
    double fs = 1, be = 0, in, out, in2, out2;
    t->GetFrontEntryNormalizedTransitionStart(&fs);
    t->GetBackEntryNormalizedTransitionEnd(&be);
    e->GetNormalizedPointIn(&in);
    e->GetNormalizedPointOut(&out);
    next->GetNormalizedPointIn(&in2);
    next->GetNormalizedPointOut(&out2);
    unsigned n = 0, n2 = 0;
    e->GetTotalNumFrames(playRate, playScale, &n);
    next->GetTotalNumFrames(playRate, playScale, &n2);
    // The transition's points are relative to the trimmed part of each entry and are mapped to the
    // whole of it here: with in at 0.2, out at 0.8 and fs at 0.75, fs2 is 0.2 + 0.6 * 0.75 = 0.65.
    const double fs2 = in + (out - in) * fs, be2 = in2 + (out2 - in2) * be;
    // Adds the tail of the front entry to the head of the back one, in frames. With 200 frames,
    // out at 0.8 and fs2 at 0.65 the tail is 30; with 120 frames, in2 at 0 and be2 at 0.25 the
    // head is 30, so the length is 60. It isn't rounded.
    const double length = n * (out - fs2) + n2 * (be2 - in2);
    return format("-T FStart:%0.12f BEnd:%0.12f FStart':%0.12f  BEnd':%0.12f  PLen:%f T-", fs, be, fs2, be2, length);
}

// Lengths are counted in playlist frames, not samples, so they can be compared with the visual
// lines. Silence is dealt with first because it has no file; what remains must be file-based to be
// given a name and frame indices.
std::string QBMediaPlayerPlayListDump::AudibleEntryLine(QBMediaPlayerPlayListEntryAudible* e, unsigned playRate,
                                                        unsigned playScale)
{
    unsigned sampleRate = 0, frames = 0;
    e->GetAudioSampleRate(&sampleRate);
    e->GetNumPlayablePlayListFrames(playRate, playScale, &frames);
    double i = 0, o = 1;
    e->GetNormalizedPointIn(&i);
    e->GetNormalizedPointOut(&o);
    if (e->GetType() == Entry::TypeSilence)
        return format("| Silence - Rt:%d  PlLen:%d   In:%0.6f  Out:%0.6f  |", int(sampleRate), int(frames), i, o);
    // The dynamic_cast gives null for an audible entry that isn't file-based, and such an entry
    // gets the short unknown line instead of a file name.
    auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e);
    if (!file) return format("| UnknownAudible - Rt:%d  PlLen:%d |", int(sampleRate), int(frames));
    std::string name;
    file->GetFileName(&name);
    unsigned fi = 0, fo = 0;
    e->GetFrameIndexPointIn(&fi);
    e->GetFrameIndexPointOut(&fo);
    Entry::TemplateRestriction r = Entry::None;
    e->GetTemplateRestriction(&r);
    return format("| %s - FN:%s  Rt:%d  PlLen:%d  In:%0.6f  Out:%0.6f  FrameIndexIn:%d  FrameIndexOut:%d  "
                  "TemplateRestriction:%d|",
                  e->GetType() == Entry::TypeStandaloneAudio ? "StandaloneAudio" : "ClipAudio",
                  basefile(name).c_str(), int(sampleRate), int(frames), i, o, int(fi), int(fo), int(r));
}

// Unlike the visual counterpart this needs no successor and works out no length, so it prints the
// two points just as the transition holds them.
std::string QBMediaPlayerPlayListDump::AudibleTransitionLine(QBMediaPlayerPlayListEntryAudible* e)
{
    Locked<QBMediaPlayerPlayListEntryAudible> g(e);
    auto* t = e->GetTransition();
    if (!t) return {};
    double fs = 1, be = 0;
    t->GetFrontEntryNormalizedTransitionStart(&fs);
    t->GetBackEntryNormalizedTransitionEnd(&be);
    return format("-T FStart:%0.12f BEnd:%0.12f T-", fs, be);
}

// The strings returned here end in a newline, unlike the other entry lines, so that a placeholder
// owned by the system can vanish completely by returning an empty one. Its index is still used up:
// with a placeholder in the second position of track 0 the list shows 0.0 and then 0.2.
std::string QBMediaPlayerPlayListDump::TemplateEntryLine(unsigned track, unsigned index, Entry* e)
{
    Entry::TemplateRestriction r = Entry::None;
    e->GetTemplateRestriction(&r);
    const char* rs = Entry::TemplateRestrictionStr(r);
    std::string name;
    switch (e->GetType()) {
    case Entry::TypeSolidColor:
        if (static_cast<QBMediaPlayerPlayListEntryVisualSolidColor*>(e)->systemOwnedPlaceholder) return {};
        return format("  %d.%d | SolidColor | %s\n", int(track), int(index), rs);
    case Entry::TypeTitle: return format("  %d.%d | Title | %s\n", int(track), int(index), rs);
    case Entry::TypeVideo:
        static_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e)->GetFileName(&name);
        return format("  %d.%d | Video | %s | %s\n", int(track), int(index), rs, basefile(name).c_str());
    case Entry::TypeSilence:
        if (static_cast<QBMediaPlayerPlayListEntryAudibleSilence*>(e)->systemOwnedPlaceholder) return {};
        return format("  %d.%d | Silence | N/A\n", int(track), int(index));
    case Entry::TypeStandaloneAudio:
    case Entry::TypeClipAudio:
        static_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e)->GetFileName(&name);
        return format("  %d.%d | %s | %s | %s\n", int(track), int(index),
                      e->GetType() == Entry::TypeClipAudio ? "ClipAudio" : "Standalone Audio", rs,
                      basefile(name).c_str());
    default:
        return format("  %d.%d | %s\n", int(track), int(index),
                      Entry::IsAudibleEntry(e) ? "UnknownAudio" : "UnknownVisual");
    }
}

const char* QBMediaPlayerPlayListDump::KindName(const Entry* e)
{
    // A null entry is treated as TypeNone and ends up as "Unknown", so callers may pass a pointer
    // they haven't tested. The names are string literals and need no freeing.
    switch (e ? e->GetType() : Entry::TypeNone) {
    case Entry::TypeVideo: return "Video";
    case Entry::TypeTitle: return "Title";
    case Entry::TypeSolidColor: return "SolidColor";
    case Entry::TypeGraphic: return "Graphic";
    case Entry::TypeClipAudio: return "ClipAudio";
    case Entry::TypeStandaloneAudio: return "StandaloneAudio";
    case Entry::TypeSilence: return "Silence";
    default: return "Unknown";
    }
}

// ---- The playlist's dumps ----

namespace {

// `walk(tracks, header)` over the visual, then the audible tracks, each under its own lock.
template <class VisualTracks, class AudibleTracks, class Walk>
void dumpKinds(std::mutex& visualLock, VisualTracks& visual, std::mutex& audibleLock, AudibleTracks& audible,
               Walk walk)
{
    {
        std::lock_guard<std::mutex> lv(visualLock);
        walk(visual, "VideoTrack");
    }
    std::lock_guard<std::mutex> la(audibleLock);
    walk(audible, "AudioTrack");
}

}  // namespace

// Collects the complete text under the locks and prints it in one go at the end. The fixed line
// buffer serves only the headings and totals, whereas entry lines are appended as strings, so a
// long file name or title isn't cut off at 512 characters.
unsigned QBMediaPlayerPlayList::DebugOutput()
{
    if (!valid_) return NotValid;
    std::string out;
    char line[512];
    {
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::snprintf(line, sizeof line,
                      "PlayList Properties: FrameLength:%d  BkgdR:%0.2f  BkgdG:%0.2f  BkgdB:%0.2f  BkgdA:%0.2f  "
                      "Rate:%d  Scale:%d  In:%0.2f  Out:%0.2f  TemplateLockState:%d\n\n",
                      int(totalPlayableFrames_), backgroundColor_[0], backgroundColor_[1], backgroundColor_[2],
                      backgroundColor_[3], int(playRate_), int(playScale_), normalizedPointIn_, normalizedPointOut_,
                      int(templateLockState_));
        out += line;
        // Tracks are shown by their position in the map, not by their key: tracks with keys 0 and
        // 3 appear as 0 and 1. The key is still needed below to find the track's total.
        unsigned ordinal = 0;
        for (auto& [index, t] : visualTracksMap_) {
            std::snprintf(line, sizeof line, "VideoTrack:%d - \n\t", int(ordinal++));
            out += line;
            for (size_t i = 0; i < t.size(); ++i) {
                out += QBMediaPlayerPlayListDump::VisualEntryLine(t[i], playRate_, playScale_);
                // The last entry has no successor, and this test keeps t[i + 1] from reading past
                // the end.
                if (i + 1 < t.size())
                    out += QBMediaPlayerPlayListDump::VisualTransitionLine(t[i], t[i + 1], playRate_, playScale_);
                out += "\n\t";
            }
            auto r = visualTracksFastSearch_.find(index);
            // The total is the stored one, since nothing here parses the playlist first. Using
            // find rather than the index operator prints 0 for a track without a record and
            // doesn't add one.
            std::snprintf(line, sizeof line, " Track Total PlayFrames:%d\n",
                          int(r == visualTracksFastSearch_.end() ? 0 : r->second.totalPlayableFrames));
            out += line;
        }
    }
    {
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        unsigned ordinal = 0;
        for (auto& [index, t] : audibleTracksMap_) {
            std::snprintf(line, sizeof line, "AudioTrack:%d - \n\t", int(ordinal++));
            out += line;
            for (auto* e : t) {
                out += QBMediaPlayerPlayListDump::AudibleEntryLine(e, playRate_, playScale_);
                out += QBMediaPlayerPlayListDump::AudibleTransitionLine(e);
                out += "\n\t";
            }
            auto r = audibleTracksFastSearch_.find(index);
            std::snprintf(line, sizeof line, " Track Total PlayFrames:%d\n",
                          int(r == audibleTracksFastSearch_.end() ? 0 : r->second.totalPlayableFrames));
            out += line;
        }
    }
    // Both locks have been released by now, so slow output doesn't hold up other users of the
    // tracks.
    std::fputs(out.c_str(), stdout);
    return Success;
}

// Prints while the walk goes on, and so under the lock of the tracks being listed. The ordinal is
// raised after the inner loop because each entry line repeats the track number.
unsigned QBMediaPlayerPlayList::DumpTemplateEntries()
{
    if (!valid_) return NotValid;
    std::printf("PlayList TemplateLockState:%d\n\n", int(templateLockState_));
    auto walk = [](auto& tracks, const char* header) {
        unsigned ordinal = 0;
        for (auto& [index, t] : tracks) {
            std::printf("%s:%d\n", header, int(ordinal));
            for (size_t i = 0; i < t.size(); ++i)
                std::fputs(QBMediaPlayerPlayListDump::TemplateEntryLine(ordinal, unsigned(i), t[i]).c_str(), stdout);
            ++ordinal;
        }
    };
    dumpKinds(visualTracksMapLock_, visualTracksMap_, audibleTracksMapLock_, audibleTracksMap_, walk);
    return Success;
}

unsigned QBMediaPlayerPlayList::DumpEntryAddresses()
{
    if (!valid_) return NotValid;
    // Entries are only looked at through KindName, which accepts null, so an empty slot is listed
    // as Unknown with its pointer value.
    auto walk = [](auto& tracks, const char* header) {
        unsigned ordinal = 0;
        for (auto& [index, t] : tracks) {
            std::printf("%s:%d\n", header, int(ordinal++));
            for (size_t i = 0; i < t.size(); ++i)
                std::printf("  %d: %p %s\n", int(i), static_cast<void*>(t[i]),
                            QBMediaPlayerPlayListDump::KindName(t[i]));
        }
    };
    dumpKinds(visualTracksMapLock_, visualTracksMap_, audibleTracksMapLock_, audibleTracksMap_, walk);
    return Success;
}

unsigned QBMediaPlayerPlayList::DumpAttachmentMaps()
{
    if (!valid_) return NotValid;
    // One lock covers both listings, so they show the same moment. An attachment recorded on both
    // sides appears once in each list with the two GUIDs swapped.
    std::lock_guard<std::mutex> g(attachmentsLock_);
    std::printf("Visual to audible attachments:\n");
    for (auto& [guid, r] : attachmentsByVisualGUID_)
        std::printf("  %s -> %s (%p)\n", guid.c_str(), r.partnerGUID.c_str(), static_cast<void*>(r.partnerEntry));
    std::printf("Audible to visual attachments:\n");
    for (auto& [guid, r] : attachmentsByAudibleGUID_)
        std::printf("  %s -> %s (%p)\n", guid.c_str(), r.partnerGUID.c_str(), static_cast<void*>(r.partnerEntry));
    return Success;
}

// Takes a new snapshot with 0 for both track arguments and prints that one, so the snapshot the
// playlist held before is replaced. The lock is taken only after CreateAssociationSnapShot has
// returned, and it covers the whole of Dump, which does no locking itself.
unsigned QBMediaPlayerPlayList::DumpAssociationSnapShot()
{
    if (!valid_) return NotValid;
    if (unsigned s = CreateAssociationSnapShot({}, 0, 0)) return s;
    std::lock_guard<std::mutex> g(associationLock_);
    return associationSnapShot_.Dump();
}

unsigned QBMediaPlayerPlayListEntryAssociationSnapShot::Dump() const
{
    std::printf("SnapShot PlayRate:%d  PlayScale:%d\n", int(PlayRate), int(PlayScale));
    auto list = [](const std::vector<QBMediaPlayerPlayListEntryAssociation>& v) {
        if (v.empty()) std::printf("EMPTY\n");
        // Pointers go through uintptr_t to an integer because %lx expects one; they are padded to
        // at least eight digits. An empty list prints only EMPTY, as this loop then has nothing to
        // visit.
        for (auto& a : v)
            std::printf("Entry:0x%08lx  StoryboardTrackEntry:0x%08lx  AssociativeStartPoint:%f  FrameIndexStartPoint:%d\n",
                        (unsigned long)(std::uintptr_t)a.Entry, (unsigned long)(std::uintptr_t)a.StoryboardTrackEntry,
                        a.AssociativeStartPoint, int(a.FrameIndexStartPoint));
    };
    std::printf("-- Associations to Altered Entries\n");
    list(associationsToAlteredEntries);
    std::printf("\n-- Associations to Unaltered Entries\n");
    list(associationsToUnalteredEntries);
    // Zero is what callers here treat as no error, and DumpAssociationSnapShot passes it on as its
    // own status.
    return 0;
}
