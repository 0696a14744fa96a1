// Writing the playlist to a serialization node and reading it back, with the repair of entries
// whose media have gone missing, and the template lock state kept with it.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerReadRefusal.h"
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

// A refusal with its cause, in words for the person whose file it is.
unsigned refused(unsigned status, const std::string& why)
{
    QBMediaPlayerReadRefusal::Note(why);
    return status;
}

// How the person finds an entry: its track and place, counted from 1 as the timeline shows
// them, and the movie a video entry names (`file`, or else as its node stores it).
std::string itemText(const char* kind, unsigned long long track, unsigned long long place, const Node* node,
                     std::string file = {})
{
    std::string text = "item " + std::to_string(place + 1) + " on " + kind + " track " + std::to_string(track + 1);
    if (file.empty() && node && node->GetSerializedClassName() == QBMediaPlayerPlayListEntryVisualVideo::kClassName)
        QBMediaPlayerNodeReader(node).String(1025, &file);
    if (!file.empty()) text += " (" + file.substr(file.find_last_of('/') + 1) + ")";
    return text;
}

std::string movieOf(QBMediaPlayerPlayListEntryVisual* e)
{
    std::string file;
    if (auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e)) video->GetFileName(&file);
    return file;
}

std::string movieOf(QBMediaPlayerPlayListEntryAudible*) { return {}; }

unsigned childMap(const Node* n, Node::NumericMapType* map)
{
    if (!n) return Failed;
    if (n->GetLowLevelRepresentationType() != Node::NumericMap) return Refused;
    return n->GetMap(map) == Success ? Success : Refused;
}

template <class E, class Create>
unsigned readTracks(const Node* n, const char* kind, Create create, ReadTracks<E>* out,
                    std::map<std::string, E*>* byGUID)
{
    const std::string damaged = std::string("its ") + kind + " tracks are damaged";
    Node::NumericMapType tracks;
    if (unsigned s = childMap(n, &tracks)) return refused(s, damaged);
    for (auto& [key, trackNode] : tracks) {
        if (key > 0xFFFFFFFFull) return refused(BadArgument, damaged);
        Node::NumericMapType track, entries;
        if (unsigned s = childMap(trackNode, &track)) return refused(s == Failed ? BadArgument : s, damaged);
        auto it = track.find(1040);
        if (it == track.end()) return refused(BadArgument, damaged);
        if (unsigned s = childMap(it->second, &entries)) return refused(s == Failed ? BadArgument : s, damaged);
        auto& t = out->tracks[unsigned(key)];
        // Keys 0, 1, 2 … without gaps; checked before anything is built from a count.
        for (unsigned long long k = 0; k < entries.size(); ++k) {
            auto e = entries.find(k);
            if (e == entries.end() || !e->second)
                return refused(BadArgument, itemText(kind, key, k, nullptr) + " is missing");
            // An entry that does not read refuses the file here, in its own words, rather than
            // passing for a clip whose movie has gone.
            std::unique_ptr<E> entry;
            std::string why;
            {
                QBMediaPlayerReadRefusal::Listener heard;
                entry.reset(create(e->second));
                why = heard.Reason();
            }
            if (!entry || !entry->IsValid())
                return refused(BadArgument,
                               itemText(kind, key, k, e->second) + ": " + (why.empty() ? "it is damaged" : why));
            t.push_back(entry.get());
            E* held = entry.release();
            held->SetEntryIndex(unsigned(k));
            if (!byGUID->emplace(held->GetGUID().Get(), held).second)
                return refused(Failed, itemText(kind, key, k, e->second) + " has the identifier of another item");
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
// application names; null when there is no answer or the new file cannot take its place, with
// `keep` set when the application keeps the entry as read, its file missing.
QBMediaPlayerPlayListEntryVisual* repointed(QBMediaPlayerPlayListNotifications& n, QBMediaPlayerPlayListEntryVisual* e,
                                            bool* keep)
{
    auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e);
    std::string name, newName;
    if (!video || video->GetFileName(&name) != Success) return nullptr;
    const auto check = [video](const std::string& path) { return video->ReplacementFault(path); };
    // The size and rate the project stored for the clip, to tell the person which movie it was.
    GlobalCallerMissingClip clip;
    video->GetFrameDimensions(&clip.width, &clip.height);
    video->GetFrameRateAndScale(&clip.rate, &clip.scale);
    if (n.GetMissingFileNameViaCallback(name, &newName, check, clip, keep) != Success || newName.empty())
        return nullptr;
    return QBMediaPlayerPlayListEntryVisualVideo::Create(newName, *video);
}

QBMediaPlayerPlayListEntryAudible* repointed(QBMediaPlayerPlayListNotifications& n, QBMediaPlayerPlayListEntryAudible* e,
                                             bool* keep)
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
    if (n.GetMissingFileNameViaCallback(name, &newName, check, {}, keep) != Success || newName.empty())
        return nullptr;
    return create(newName);
}

// An entry kept though its file is missing: never opened by the name it was stored under.
void keptMissing(QBMediaPlayerPlayListEntryVisual* e)
{
    if (auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e)) video->SetFileMissing();
}
void keptMissing(QBMediaPlayerPlayListEntryAudible* e)
{
    if (auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e)) file->SetFileMissing();
}

// Whether the entry's media are where it says: the file of a video or file-based audio entry,
// the default font of a title. A title whose font has gone takes the one the application
// names, when that opens; a failure to read or store its style is left in `status`.
// A project names the same clip in many entries: within one reading each file is probed once
// for each kind (the video probe and the audio probe answer different questions), except that
// a file found missing is probed again after the application was asked about a missing file.
// A video probe also gives the movie's frames, which its entry must not claim more of.
struct Probe {
    bool present = false;
    unsigned frames = 0;
};
using ProbedFiles = std::map<std::string, Probe>;

Probe probe(QBMediaPlayerPlayListEntryVisualVideo* e)
{
    Probe p;
    p.present = e->MovieOnDisk(&p.frames);
    return p;
}

Probe probe(QBMediaPlayerPlayListEntryAudibleFileBasedAudio* e) { return {e->FileExistsOnDisk(), 0}; }

// A stored name that is not a whole path would be opened in the folder the program was started
// in, a file the person never chose: it is missing, and the application says where it is.
template <class FileEntry>
Probe probedOnce(FileEntry* e, ProbedFiles* probed)
{
    std::string name;
    if (e->GetFileName(&name) != Success) return probe(e);
    if (name.empty() || name.front() != '/') return {};
    auto [at, fresh] = probed->try_emplace(name);
    if (fresh) at->second = probe(e);
    return at->second;
}

bool mediaPresent(QBMediaPlayerPlayListNotifications&, QBMediaPlayerPlayListEntryAudible* e, unsigned*,
                  ProbedFiles* probed)
{
    auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(e);
    return !file || probedOnce(file, probed).present;
}

bool mediaPresent(QBMediaPlayerPlayListNotifications& n, QBMediaPlayerPlayListEntryVisual* e, unsigned* status,
                  ProbedFiles* probed)
{
    if (auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(e)) {
        const Probe movie = probedOnce(video, probed);
        unsigned claimed = 0;
        // Frames past the movie's end are found only when they are drawn, deep into an export.
        if (movie.present && video->GetOriginalNumFrames(&claimed) == Success && claimed > movie.frames) {
            std::string file;
            video->GetFileName(&file);
            *status = refused(Failed, "the clip \"" + file.substr(file.find_last_of('/') + 1) + "\" claims " +
                                          std::to_string(claimed) + " frames, but its movie has " +
                                          std::to_string(movie.frames));
        }
        return movie.present;
    }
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

// Repairs, keeps as read or leaves out every entry whose media are missing, as the application
// answers; the GUIDs of the entries left out are collected so that their attached partners go
// too. An entry kept keeps its file name, which a save writes back. The application's queries
// run here, before the playlist is locked.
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
            bool keep = false;
            E* replacement = repointed(n, e, &keep);
            // The user may have brought files back while asked (a drive plugged in again): what
            // was missing is probed anew, what was there stays known.
            std::erase_if(probed, [](const auto& file) { return !file.second.present; });
            if (replacement) {
                delete e;
                t[k] = replacement;
                (*byGUID)[guid] = replacement;
                ++k;
            } else if (keep) {
                keptMissing(e);
                ++k;
            } else {
                delete e;
                t.erase(t.begin() + std::ptrdiff_t(k));
                byGUID->erase(guid);
                dropped->insert(guid);
            }
        }
        renumber(t);
    }
    return Success;
}

// Why an entry's length on the playlist's grid could not be worked out.
std::string whyNotMeasured(QBMediaPlayerPlayListEntryVisual* e, unsigned rate, unsigned scale)
{
    unsigned ownRate = 0, ownScale = 0, frames = 0;
    e->GetFrameRateAndScale(&ownRate, &ownScale);
    e->GetOriginalNumFrames(&frames);
    if (ownScale == 0) return "its frame rate is 0";
    if (ownRate == 0) return "the denominator of its frame rate is 0";
    if (frames == 0) return "its length is 0 frames";
    return "its " + std::to_string(frames) + " frames at " + std::to_string(ownScale) + "/" + std::to_string(ownRate) +
           " frames a second do not fit the storyboard's " + std::to_string(scale) + "/" + std::to_string(rate);
}

std::string whyNotMeasured(QBMediaPlayerPlayListEntryAudible*, unsigned, unsigned)
{
    return "its length on the storyboard cannot be worked out";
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
    if (!node || node->GetSerializedClassName() != kClassName) return refused(BadArgument, "it is not a playlist");
    if (node->GetVersion() != 0) return refused(Failed, "it was written by a later version");
    QBMediaPlayerNodeReader r(node);
    if (!r.Ok()) return refused(Failed, "it is damaged");
    for (unsigned long long k = 1025; k <= 1041; ++k)
        if (k != 1040 && !r.Find(k)) return refused(Failed, "part of its settings is missing");
    unsigned width, height, sampleRate, rate, scale, head;
    double par, in, out, bg[4];
    int lockState = int(TemplateNotLocked);
    const auto unreadable = [](const char* what) { return refused(Refused, std::string("its ") + what + " cannot be read"); };
    if (!r.UInt32(1025, &width) || !r.UInt32(1026, &height)) return unreadable("picture size");
    if (!r.UInt32(1027, &sampleRate)) return unreadable("sound sample rate");
    if (!r.Double(1028, &par)) return unreadable("pixel aspect ratio");
    if (!r.UInt32(1029, &rate) || !r.UInt32(1030, &scale)) return unreadable("frame rate");
    if (!r.UInt32(1031, &head)) return unreadable("play head");
    if (!r.Fraction(1032, &in) || !r.Fraction(1033, &out))
        return refused(Refused, "its in or out point is not between 0 and 1");
    if (!r.Fraction(1034, &bg[0]) || !r.Fraction(1035, &bg[1]) || !r.Fraction(1036, &bg[2]) || !r.Fraction(1037, &bg[3]))
        return refused(Refused, "its background colour is not between 0 and 1");
    if (!r.OptEnum(1044, &lockState)) return unreadable("template lock");
    // A grid or size of zero would be divided by later. The rate is the frame duration's
    // numerator: frames per second are scale / rate.
    if (width == 0 || height == 0) return refused(BadArgument, "its picture size is 0");
    if (scale == 0) return refused(BadArgument, "its frame rate is 0");
    if (rate == 0) return refused(BadArgument, "the denominator of its frame rate is 0");
    if (!(par > 0.0)) return refused(BadArgument, "its pixel aspect ratio is not above 0");
    if (lockState != TemplateNotLocked && lockState != TemplateLocked)
        return refused(BadArgument, "its template lock is neither on nor off");

    ReadTracks<Visual> visual;
    ReadTracks<Audible> audible;
    std::map<std::string, Visual*> visualByGUID;
    std::map<std::string, Audible*> audibleByGUID;
    if (unsigned s = readTracks(r.Find(1038), "video", [](Node* n) { return Visual::Create(n); }, &visual, &visualByGUID))
        return s;
    if (unsigned s = readTracks(r.Find(1039), "sound", [](Node* n) { return Audible::Create(n); }, &audible, &audibleByGUID))
        return s;
    std::set<std::string> droppedVisual, droppedAudible;
    if (unsigned s = repairMissingMedia(notifications_, &visual, &visualByGUID, &droppedVisual)) return s;
    if (unsigned s = repairMissingMedia(notifications_, &audible, &audibleByGUID, &droppedAudible)) return s;
    for (auto& [i, t] : audible.tracks)
        for (Audible* a : t) adoptGrid(a, rate, scale, false);
    // Visual and audible GUIDs share one namespace: an entry is named once in the whole file.
    for (auto& [g, e] : visualByGUID)
        if (audibleByGUID.count(g)) return refused(Failed, "a picture and a sound share one identifier");

    // Attachments must name entries that are in the file.
    std::vector<std::pair<Visual*, Audible*>> pairs;
    const auto attachment = [](unsigned status) {
        return refused(status, "the ties between its pictures and their sound are damaged");
    };
    {
        Node::NumericMapType attachments;
        if (unsigned s = childMap(r.Find(1041), &attachments)) return attachment(s);
        std::set<Visual*> seenV;
        std::set<Audible*> seenA;
        for (auto& [k, pn] : attachments) {
            QBMediaPlayerNodeReader pr(pn);
            if (!pr.Ok()) return attachment(Refused);
            QBMediaPlayerCrossPlatformGUID vg, ag;
            if (!pr.Has(1042) || !pr.Has(1043)) return attachment(BadArgument);
            if (!pr.Guid(1042, &vg) || !pr.Guid(1043, &ag)) return attachment(Refused);
            // A clip whose picture or sound is missing loses its attached partner too.
            const bool visualDropped = droppedVisual.count(vg.Get()) != 0;
            const bool audibleDropped = droppedAudible.count(ag.Get()) != 0;
            if (visualDropped || audibleDropped) {
                if (!visualDropped && !removeAttachedPartner(&visual, &visualByGUID, vg.Get(), seenV))
                    return attachment(Failed);
                if (!audibleDropped && !removeAttachedPartner(&audible, &audibleByGUID, ag.Get(), seenA))
                    return attachment(Failed);
                continue;
            }
            auto v = visualByGUID.find(vg.Get());
            auto a = audibleByGUID.find(ag.Get());
            if (v == visualByGUID.end() || a == audibleByGUID.end()) return attachment(Failed);
            if (!seenV.insert(v->second).second || !seenA.insert(a->second).second) return attachment(Failed);
            pairs.emplace_back(v->second, a->second);
        }
    }

    // Lay the tracks out on the new grid; a track that cannot be laid out refuses the file.
    std::map<unsigned, QBMediaPlayerTrackFastSearch> visualSearch, audibleSearch;
    unsigned total = 0;
    auto layOut = [&](auto& tracks, auto& search, const char* kind) -> unsigned {
        for (auto& [i, t] : tracks) {
            auto measure = [&, track = i](auto* e, unsigned* n) {
                const unsigned s = playableOnGrid(e, rate, scale, n);
                if (s != Success)
                    refused(s, itemText(kind, track, e->GetEntryIndex(), nullptr, movieOf(e)) + ": " +
                                   whyNotMeasured(e, rate, scale));
                return s;
            };
            if (unsigned s = buildRecord(t, measure, &search[i]))
                return refused(s, std::string(kind) + " track " + std::to_string(i + 1ull) +
                                      " is longer than a storyboard holds, or holds an item of no frames");
            total = std::max(total, search[i].totalPlayableFrames);
        }
        return Success;
    };
    if (unsigned s = layOut(visual.tracks, visualSearch, "video")) return s;
    if (unsigned s = layOut(audible.tracks, audibleSearch, "sound")) return s;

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
