// Writing the playlist to a serialization node and reading it back, with the repair of entries
// whose media have gone missing, and the template lock state kept with it.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"
#include "libs/common/FileUtil.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

// ---- Persistence ----

namespace {

using Node = QBMediaPlayerSerializationObject;

// Deletes a map's children unless released.
struct ChildGuard {
    Node::NumericMapType map;
    ~ChildGuard()
    {
        for (auto& [k, c] : map) delete c;
    }
};

template <class Tracks>
unsigned writeTracks(Tracks& tracks, Node* out)
{
    ChildGuard trackNodes;
    for (auto& [index, t] : tracks) {
        ChildGuard entries;
        for (auto* e : t) {
            Node* en = Node::Create();
            if (!en) return OutOfMemory;
            if (!entries.map.emplace(e->GetEntryIndex(), en).second) {
                delete en;
                return Failed;
            }
            if (unsigned s = e->Serialize(en)) return s;
        }
        Node* entriesNode = Node::Create();
        if (!entriesNode) return OutOfMemory;
        entriesNode->SetMap(entries.map);
        Node* trackNode = Node::Create();
        if (!trackNode) {
            delete entriesNode;
            return OutOfMemory;
        }
        Node::NumericMapType one{{1040, entriesNode}};
        trackNode->SetMap(one);
        trackNodes.map[index] = trackNode;
    }
    return out->SetMap(trackNodes.map);
}

}  // namespace

unsigned QBMediaPlayerPlayList::Serialize(QBMediaPlayerSerializationObject* node)
{
    if (!valid_) return NotValid;
    if (!node) return BadArgument;
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    std::lock_guard<std::mutex> lt(attachmentsLock_);
    unsigned head, rate, scale;
    double in, out;
    {
        std::lock_guard<std::mutex> g(playRateLock_);
        rate = playRate_;
        scale = playScale_;
    }
    {
        std::lock_guard<std::mutex> g(pointsLock_);
        in = normalizedPointIn_;
        out = normalizedPointOut_;
    }
    head = playHeadFrameIndex_;  // a single aligned word; the play head lock sits above these
    QBMediaPlayerNodeWriter w;
    w.UInt32(1025, frameWidth_);
    w.UInt32(1026, frameHeight_);
    w.UInt32(1027, audioSampleRate_);
    w.Double(1028, pixelAspectRatio_);
    w.UInt32(1029, rate);
    w.UInt32(1030, scale);
    w.UInt32(1031, head);
    w.Double(1032, in);
    w.Double(1033, out);
    for (unsigned k = 0; k < 4; ++k) w.Double(1034 + k, backgroundColor_[k]);
    w.Child(1038, [&](Node* c) { return writeTracks(visualTracksMap_, c); });
    w.Child(1039, [&](Node* c) { return writeTracks(audibleTracksMap_, c); });
    w.Child(1041, [&](Node* c) {
        ChildGuard pairs;
        unsigned long long counter = 0;
        for (auto& [v, record] : attachmentsByVisualGUID_) {
            QBMediaPlayerNodeWriter pw;
            pw.Guid(1042, QBMediaPlayerCrossPlatformGUID(v));
            pw.Guid(1043, QBMediaPlayerCrossPlatformGUID(record.partnerGUID));
            Node* pn = Node::Create();
            if (!pn) return OutOfMemory;
            pairs.map[counter++] = pn;
            if (unsigned s = pw.Commit(pn, "")) return s;
            pn->ClearSerializedClassName();
        }
        return c->SetMap(pairs.map);
    });
    w.Enum(1044, int(templateLockState_));
    return w.Commit(node, kClassName);
}

unsigned QBMediaPlayerPlayList::SetTemplateLockState(TemplateLockState state)
{
    if (!valid_) return NotValid;
    const bool changed = (templateLockState_.exchange(state) != 0) != (state != 0);
    if (changed) SetPlayListPropertiesHaveChanged(true);
    return Success;
}

namespace {

// Entries read from a node, owned until they are handed to the playlist.
template <class E>
struct ReadTracks {
    std::map<unsigned, std::vector<E*>> tracks;
    ~ReadTracks()
    {
        for (auto& [i, t] : tracks)
            for (E* e : t) delete e;
    }
};

unsigned childMap(const Node* n, Node::NumericMapType* map)
{
    if (!n) return Failed;
    if (n->GetLowLevelRepresentationType() != Node::NumericMap) return Refused;
    return n->GetMap(map) == Success ? Success : Refused;
}

template <class E, class Create>
unsigned readTracks(const Node* n, Create create, ReadTracks<E>* out, std::map<std::string, E*>* byGUID)
{
    Node::NumericMapType tracks;
    if (unsigned s = childMap(n, &tracks)) return s;
    for (auto& [key, trackNode] : tracks) {
        if (key > 0xFFFFFFFFull) return BadArgument;
        Node::NumericMapType track, entries;
        if (unsigned s = childMap(trackNode, &track)) return s == Failed ? BadArgument : s;
        auto it = track.find(1040);
        if (it == track.end()) return BadArgument;
        if (unsigned s = childMap(it->second, &entries)) return s == Failed ? BadArgument : s;
        auto& t = out->tracks[unsigned(key)];
        // Keys 0, 1, 2 … without gaps; checked before anything is built from a count.
        for (unsigned long long k = 0; k < entries.size(); ++k) {
            auto e = entries.find(k);
            if (e == entries.end() || !e->second) return BadArgument;
            E* entry = create(e->second);
            if (!entry) return BadArgument;
            t.push_back(entry);
            entry->SetEntryIndex(unsigned(k));
            if (!byGUID->emplace(entry->GetGUID().Get(), entry).second) return Failed;
        }
    }
    return Success;
}

// ---- Missing media on reading ----

// Through the one regular-file open: a FIFO named by a project would block its reading for good.
bool opensForReading(const std::string& path)
{
    std::error_code ec;
    return qb::isReadableRegularFile(path, ec);
}

// A video or file-based audio entry whose file has gone, re-pointed at the file the
// application names; null when there is no answer or the new file cannot take its place.
QBMediaPlayerPlayListEntryVisual* repointed(QBMediaPlayerPlayListNotifications& n, QBMediaPlayerPlayListEntryVisual* e)
{
    auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e);
    std::string name, newName;
    if (!video || video->GetFileName(&name) != Success) return nullptr;
    const auto check = [video](const std::string& path) { return video->ReplacementFault(path); };
    if (n.GetMissingFileNameViaCallback(name, &newName, check) != Success || newName.empty()) return nullptr;
    return QBMediaPlayerPlayListEntryVisualVideo::Create(newName, *video);
}

QBMediaPlayerPlayListEntryAudible* repointed(QBMediaPlayerPlayListNotifications& n, QBMediaPlayerPlayListEntryAudible* e)
{
    using ClipAudio = QBMediaPlayerPlayListEntryAudibleClipAudio;
    using StandaloneAudio = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;
    auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e);
    std::string name, newName;
    unsigned track = 0;
    if (!file || file->GetFileName(&name) != Success || file->GetTrackIndex(&track) != Success) return nullptr;
    const auto create = [e, track](const std::string& path) -> QBMediaPlayerPlayListEntryAudible* {
        if (auto* clip = dynamic_cast<ClipAudio*>(e)) return ClipAudio::Create(path, track, *clip);
        if (auto* music = dynamic_cast<StandaloneAudio*>(e)) return StandaloneAudio::Create(path, track, *music);
        return nullptr;
    };
    // A sound is made from the file's tracks alone: a file that makes one will do.
    const auto check = [&create](const std::string& path) {
        const std::unique_ptr<QBMediaPlayerPlayListEntryAudible> trial(create(path));
        return trial ? GlobalCallerReplacementFault::None : GlobalCallerReplacementFault::NotAMovie;
    };
    if (n.GetMissingFileNameViaCallback(name, &newName, check) != Success || newName.empty()) return nullptr;
    return create(newName);
}

// Whether the entry's media are where it says: the file of a video or file-based audio entry,
// the default font of a title. A title whose font has gone takes the one the application
// names, when that opens; a failure to read or store its style is left in `status`.
// A project names the same clip in many entries: within one reading each file is probed once
// for each kind (the video probe and the audio probe answer different questions), except that
// a file found missing is probed again after the application was asked about a missing file.
using ProbedFiles = std::map<std::string, bool>;

template <class FileEntry>
bool probedOnce(FileEntry* e, ProbedFiles* probed)
{
    std::string name;
    if (e->GetFileName(&name) != Success) return e->FileExistsOnDisk();
    auto [at, fresh] = probed->try_emplace(name, false);
    if (fresh) at->second = e->FileExistsOnDisk();
    return at->second;
}

bool mediaPresent(QBMediaPlayerPlayListNotifications&, QBMediaPlayerPlayListEntryAudible* e, unsigned*,
                  ProbedFiles* probed)
{
    auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e);
    return !file || probedOnce(file, probed);
}

bool mediaPresent(QBMediaPlayerPlayListNotifications& n, QBMediaPlayerPlayListEntryVisual* e, unsigned* status,
                  ProbedFiles* probed)
{
    if (auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e)) return probedOnce(video, probed);
    auto* title = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(e);
    if (!title) return true;
    QBMediaPlayerStringAttribute style;
    if ((*status = title->GetStringAttribute(&style)) != Success) return true;
    std::string font, token, newFont, newToken;
    // Without a font for the whole text there is nothing to look for: the title stays.
    if (style.GetFontName(&font) != Success || opensForReading(font)) return true;
    style.GetOSSpecificFontToken(&token);
    if (n.GetMissingFontPropertiesViaCallback(font, token, &newFont, &newToken) != Success ||
        !opensForReading(newFont))
        return false;
    style.SetFontName(newFont);
    style.ClearOSSpecificFontTokens();
    if (!newToken.empty()) style.SetOSSpecificFontToken(newToken);
    *status = title->SetStringAttribute(style);
    return true;
}

// Repairs or leaves out every entry whose media are missing; the GUIDs of the entries left
// out are collected so that their attached partners go too. The application's queries run
// here, before the playlist is locked.
template <class E>
unsigned repairMissingMedia(QBMediaPlayerPlayListNotifications& n, ReadTracks<E>* tracks,
                            std::map<std::string, E*>* byGUID, std::set<std::string>* dropped)
{
    ProbedFiles probed;
    for (auto& [index, t] : tracks->tracks) {
        for (std::size_t k = 0; k < t.size();) {
            E* e = t[k];
            unsigned status = Success;
            if (mediaPresent(n, e, &status, &probed)) {
                if (status != Success) return status;
                ++k;
                continue;
            }
            const std::string guid = e->GetGUID().Get();
            E* replacement = repointed(n, e);
            // The user may have brought files back while asked (a drive plugged in again): what
            // was missing is probed anew, what was there stays known.
            std::erase_if(probed, [](const auto& file) { return !file.second; });
            delete e;
            if (replacement) {
                t[k] = replacement;
                (*byGUID)[guid] = replacement;
                ++k;
            } else {
                t.erase(t.begin() + std::ptrdiff_t(k));
                byGUID->erase(guid);
                dropped->insert(guid);
            }
        }
        renumber(t);
    }
    return Success;
}

// Leaves out an entry whose attached partner was left out. False when the entry is already
// part of an attachment read before, which a well-formed file never has.
template <class E>
bool removeAttachedPartner(ReadTracks<E>* tracks, std::map<std::string, E*>* byGUID, const std::string& guid,
                           const std::set<E*>& attached)
{
    auto it = byGUID->find(guid);
    if (it == byGUID->end()) return true;
    if (attached.count(it->second)) return false;
    for (auto& [index, t] : tracks->tracks) {
        auto at = std::find(t.begin(), t.end(), it->second);
        if (at == t.end()) continue;
        t.erase(at);
        renumber(t);
        break;
    }
    delete it->second;
    byGUID->erase(it);
    return true;
}

}  // namespace

unsigned QBMediaPlayerPlayList::Deserialize(QBMediaPlayerSerializationObject* node)
{
    if (!valid_) return NotValid;
    // Everything is checked before the playlist changes: a wrong node leaves it as it was.
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    if (node->GetVersion() != 0) return Failed;
    QBMediaPlayerNodeReader r(node);
    if (!r.Ok()) return Failed;
    for (unsigned long long k = 1025; k <= 1041; ++k)
        if (k != 1040 && !r.Find(k)) return Failed;
    unsigned width, height, sampleRate, rate, scale, head;
    double par, in, out, bg[4];
    int lockState = int(TemplateNotLocked);
    if (!r.UInt32(1025, &width) || !r.UInt32(1026, &height) || !r.UInt32(1027, &sampleRate) ||
        !r.Double(1028, &par) || !r.UInt32(1029, &rate) || !r.UInt32(1030, &scale) || !r.UInt32(1031, &head) ||
        !r.Fraction(1032, &in) || !r.Fraction(1033, &out) || !r.Fraction(1034, &bg[0]) || !r.Fraction(1035, &bg[1]) ||
        !r.Fraction(1036, &bg[2]) || !r.Fraction(1037, &bg[3]) || !r.OptEnum(1044, &lockState))
        return Refused;
    // A grid or size of zero would be divided by later.
    if (width == 0 || height == 0 || rate == 0 || scale == 0 || !(par > 0.0) ||
        (lockState != TemplateNotLocked && lockState != TemplateLocked))
        return BadArgument;

    ReadTracks<Visual> visual;
    ReadTracks<Audible> audible;
    std::map<std::string, Visual*> visualByGUID;
    std::map<std::string, Audible*> audibleByGUID;
    if (unsigned s = readTracks(r.Find(1038), [](Node* n) { return Visual::Create(n); }, &visual, &visualByGUID))
        return s;
    if (unsigned s = readTracks(r.Find(1039), [](Node* n) { return Audible::Create(n); }, &audible, &audibleByGUID))
        return s;
    std::set<std::string> droppedVisual, droppedAudible;
    if (unsigned s = repairMissingMedia(notifications_, &visual, &visualByGUID, &droppedVisual)) return s;
    if (unsigned s = repairMissingMedia(notifications_, &audible, &audibleByGUID, &droppedAudible)) return s;
    for (auto& [i, t] : audible.tracks)
        for (Audible* a : t) adoptGrid(a, rate, scale, false);
    // Visual and audible GUIDs share one namespace: an entry is named once in the whole file.
    for (auto& [g, e] : visualByGUID)
        if (audibleByGUID.count(g)) return Failed;

    // Attachments must name entries that are in the file.
    std::vector<std::pair<Visual*, Audible*>> pairs;
    {
        Node::NumericMapType attachments;
        if (unsigned s = childMap(r.Find(1041), &attachments)) return s;
        std::set<Visual*> seenV;
        std::set<Audible*> seenA;
        for (auto& [k, pn] : attachments) {
            QBMediaPlayerNodeReader pr(pn);
            if (!pr.Ok()) return Refused;
            QBMediaPlayerCrossPlatformGUID vg, ag;
            if (!pr.Has(1042) || !pr.Has(1043)) return BadArgument;
            if (!pr.Guid(1042, &vg) || !pr.Guid(1043, &ag)) return Refused;
            // A clip whose picture or sound is missing loses its attached partner too.
            const bool visualDropped = droppedVisual.count(vg.Get()) != 0;
            const bool audibleDropped = droppedAudible.count(ag.Get()) != 0;
            if (visualDropped || audibleDropped) {
                if (!visualDropped && !removeAttachedPartner(&visual, &visualByGUID, vg.Get(), seenV)) return Failed;
                if (!audibleDropped && !removeAttachedPartner(&audible, &audibleByGUID, ag.Get(), seenA)) return Failed;
                continue;
            }
            auto v = visualByGUID.find(vg.Get());
            auto a = audibleByGUID.find(ag.Get());
            if (v == visualByGUID.end() || a == audibleByGUID.end()) return Failed;
            if (!seenV.insert(v->second).second || !seenA.insert(a->second).second) return Failed;
            pairs.emplace_back(v->second, a->second);
        }
    }

    // Lay the tracks out on the new grid; a track that cannot be laid out refuses the file.
    std::map<unsigned, QBMediaPlayerTrackFastSearch> visualSearch, audibleSearch;
    unsigned total = 0;
    auto layOut = [&](auto& tracks, auto& search) -> unsigned {
        auto measure = [&](auto* e, unsigned* n) { return playableOnGrid(e, rate, scale, n); };
        for (auto& [i, t] : tracks) {
            if (unsigned s = buildRecord(t, measure, &search[i])) return s;
            total = std::max(total, search[i].totalPlayableFrames);
        }
        return Success;
    };
    if (unsigned s = layOut(visual.tracks, visualSearch)) return s;
    if (unsigned s = layOut(audible.tracks, audibleSearch)) return s;

    // Commit: swap the new state in under the locks, in their order; destroy the old after.
    std::map<unsigned, VisualTrack> oldVisual;
    std::map<unsigned, AudibleTrack> oldAudible;
    {
        std::lock_guard<std::mutex> lh(playHeadLock_);
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        std::lock_guard<std::mutex> lt(attachmentsLock_);
        oldVisual.swap(visualTracksMap_);
        oldAudible.swap(audibleTracksMap_);
        visualTracksMap_.swap(visual.tracks);
        audibleTracksMap_.swap(audible.tracks);
        visualTracksFastSearch_.swap(visualSearch);
        audibleTracksFastSearch_.swap(audibleSearch);
        visualTracksRequiringParse_.clear();
        audibleTracksRequiringParse_.clear();
        totalPlayableFrames_ = total;
        attachmentsByVisualGUID_.clear();
        attachmentsByAudibleGUID_.clear();
        for (auto& [v, a] : pairs) {
            attachmentsByVisualGUID_[v->GetGUID().Get()] = {a->GetGUID().Get(), a};
            attachmentsByAudibleGUID_[a->GetGUID().Get()] = {v->GetGUID().Get(), v};
        }
        frameWidth_ = width;
        frameHeight_ = height;
        audioSampleRate_ = sampleRate;
        pixelAspectRatio_ = par;
        {
            std::lock_guard<std::mutex> g(playRateLock_);
            playRate_ = rate;
            playScale_ = scale;
        }
        {
            std::lock_guard<std::mutex> g(pointsLock_);
            normalizedPointIn_ = in;
            normalizedPointOut_ = out;
        }
        for (unsigned k = 0; k < 4; ++k) backgroundColor_[k] = bg[k];
        templateLockState_ = unsigned(lockState);
        playHeadFrameIndex_ = head;
        normalizedPlayHeadLocation_ = total == 0 ? 0.0 : std::min(1.0, double(head) / double(total));
    }
    visual.tracks.swap(oldVisual);  // the old entries are destroyed with the reader's holders
    audible.tracks.swap(oldAudible);
    return Success;
}
