// Reading and writing the pasteboard array, and turning its elements into what the timeline
// control pastes and drags.
#include "facade/QBObjCMediaPlayerPasteboardArray.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"
#include "libs/common/ValuePlist.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qb::facade {

namespace {

using Entry = QBMediaPlayerClipboardRepresentationPlayListEntry;
using Transition = QBMediaPlayerClipboardRepresentationPlayListEntryTransition;
using Metadata = QBMediaPlayerClipboardRepresentationQuorbeamMetadata;
using DropData = QBMediaPlayerPlayListUIControlStoryboardOpenGL::DropData;

// Answers 2 so that a caller can report and leave in one statement; the reason is dropped when no
// `error` was given.
int refuse(std::string* error, const char* reason)
{
    if (error) *error = reason;
    return 2;
}

// Each byte shifts the earlier ones up by eight bits: 01 2C at width 2 gives 1, then 1 x 256 + 44
// = 300. The caller must make sure that `width` bytes are readable; beyond 8 the leading ones
// would be shifted out.
std::uint64_t bigEndian(const unsigned char* p, unsigned width)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = v << 8 | p[i];
    return v;
}

// The widest array, set or dictionary of a binary property list, from its offset table; 0 for
// what cannot be read this way (the reader then refuses it).
std::uint64_t widestContainer(std::string_view data)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    // The format has an 8-byte header and a 32-byte trailer, so anything shorter has no trailer to
    // read.
    if (n < 40) return 0;
    const unsigned char* trailer = p + n - 32;
    const unsigned offsetSize = trailer[6];
    const std::uint64_t objects = bigEndian(trailer + 8, 8), table = bigEndian(trailer + 24, 8);
    // Dividing the room after the table start, rather than multiplying the object count, avoids an
    // overflow on a huge count. With n = 100, table = 60 and 1-byte offsets, at most 40 objects
    // are accepted.
    if (offsetSize == 0 || offsetSize > 8 || table >= n || objects > (n - table) / offsetSize) return 0;
    std::uint64_t widest = 0;
    for (std::uint64_t i = 0; i < objects; ++i) {
        const std::uint64_t at = bigEndian(p + table + i * offsetSize, offsetSize);
        if (at >= n) continue;
        const unsigned kind = p[at] >> 4;
        // The high half of an object's marker byte is its type: A is an array, C a set, D a
        // dictionary.
        if (kind != 0xA && kind != 0xC && kind != 0xD) continue;
        std::uint64_t count = p[at] & 0xF;
        // A low half of 0 to 14 is the count itself; 15 means that an integer object with the
        // count follows, whose own low half gives its width as a power of two. AF 11 27 11 is an
        // array with width 1 << 1 = 2 and count 0x2711 = 10001, one more than
        // kMaxPasteboardContainer allows.
        if (count == 0xF) {
            if (at + 1 >= n || (p[at + 1] >> 4) != 1) continue;
            const unsigned width = 1u << (p[at + 1] & 0xF);
            if (width > 8 || at + 2 + width > n) continue;
            count = bigEndian(p + at + 2, width);
        }
        widest = std::max(widest, count);
    }
    return widest;
}

enum class Kind { Other, Entry, Transition, Metadata };

// The element's node and its kind by class name; none for anything that is not a serialized
// representation.
Kind nodeOf(const qb::Value& element, std::unique_ptr<QBObjCMediaPlayerSerializationObject>* wrapper,
            QBMediaPlayerSerializationObject** node)
{
    const qb::Array* array = element.array();
    if (!array) return Kind::Other;
    *wrapper = std::make_unique<QBObjCMediaPlayerSerializationObject>(*array);
    // The caller holds the wrapper for as long as it uses the node. Kind::Other can come back with
    // `*node` set, when the class name is missing or unknown, so callers go by the kind and not by
    // the pointer.
    if ((*wrapper)->getCPPObject(node) != 0 || !*node) return Kind::Other;
    const std::optional<std::string> name = (*wrapper)->getSerializedClassName();
    if (!name) return Kind::Other;
    if (*name == Metadata::kClassName) return Kind::Metadata;
    if (*name == Entry::kClassName) return Kind::Entry;
    if (*name == Transition::kClassName) return Kind::Transition;
    return Kind::Other;
}

}  // namespace

std::optional<std::string> pasteboardData(const qb::Array& array, std::string_view key)
{
    // pasteboardArrayFromData looks for this one-key dictionary when reading back, so both calls
    // need the same key.
    qb::Dictionary archive;
    archive[std::string(key)] = qb::Value(array);
    return qb::valueToPlist(qb::Value(std::move(archive)), qb::PlistFormat::Binary);
}

// Checks on the raw bytes come before parsing. `*array` is assigned only after the last check, so
// it keeps its old content on a refusal.
int pasteboardArrayFromData(std::string_view data, qb::Array* array, std::string_view key, std::string* error)
{
    if (!array) return 2;
    if (data.size() > kMaxPasteboardBytes) return refuse(error, "pasteboard data too large");
    if (data.substr(0, 6) != "bplist") return refuse(error, "pasteboard data is not a binary property list");
    // The limit is inclusive: 10000 members pass. So does the 0 that widestContainer gives for
    // bytes it cannot follow, which leaves the decision to valueFromPlist.
    if (widestContainer(data) > kMaxPasteboardContainer) return refuse(error, "pasteboard data too large");
    std::optional<qb::Value> root = qb::valueFromPlist(data);
    if (!root) return refuse(error, "pasteboard data is not a property list");
    const qb::Dictionary* archive = root->dictionary();
    if (!archive) return refuse(error, "pasteboard data holds no archive");
    const auto found = archive->find(std::string(key));
    if (found == archive->end() || !found->second.isArray()) return refuse(error, "no array under the pasteboard type");
    *array = *found->second.array();
    return 0;
}

// An element counts as added only when Create made an object and the collection answered 0. Of
// three elements with one of unknown class and the others added, the answer is 1. `collection`
// must not be null.
unsigned clipboardCollectionFromPasteboardArray(const qb::Array& array,
                                                QBMediaPlayerClipboardRepresentationCollection* collection)
{
    unsigned skipped = 0;
    for (const qb::Value& element : array) {
        std::unique_ptr<QBObjCMediaPlayerSerializationObject> wrapper;
        QBMediaPlayerSerializationObject* node = nullptr;
        bool added = false;
        switch (nodeOf(element, &wrapper, &node)) {
        case Kind::Metadata:
            if (std::unique_ptr<Metadata> r{Metadata::Create(node)})
                added = collection->AddQuorbeamMetadata(r.release()) == 0;
            break;
        case Kind::Entry:
            if (std::unique_ptr<Entry> r{Entry::Create(node)}) added = collection->AddPlayListEntry(r.release()) == 0;
            break;
        case Kind::Transition:
            if (std::unique_ptr<Transition> r{Transition::Create(node)})
                added = collection->AddPlayListEntryTransition(r.release()) == 0;
            break;
        case Kind::Other:
            break;
        }
        if (!added) ++skipped;
    }
    return skipped;
}

// Each `continue` below moves on to the next element without reaching push_back, so the result can
// be shorter than the array and indexes into the two need not match.
std::vector<DropData> dropDataFromPasteboardArray(const qb::Array& array, unsigned rate, unsigned scale)
{
    using Control = QBMediaPlayerPlayListUIControlStoryboardOpenGL;
    std::vector<DropData> descriptions;
    for (const qb::Value& element : array) {
        std::unique_ptr<QBObjCMediaPlayerSerializationObject> wrapper;
        QBMediaPlayerSerializationObject* node = nullptr;
        DropData d;
        d.external = true;
        switch (nodeOf(element, &wrapper, &node)) {
        case Kind::Metadata:
            d.kind = Control::QuorbeamMetadata;
            break;
        case Kind::Transition:
            d.kind = Control::Transition;
            break;
        case Kind::Entry: {
            std::unique_ptr<Entry> r{Entry::Create(node)};
            if (!r) continue;
            // The description gets its own copies because `r` is destroyed at the end of this
            // case.
            if (r->GetVisualEntry()) d.visualEntry.reset(QBMediaPlayerPlayListEntryVisual::Copy(r->GetVisualEntry()));
            if (r->GetAudibleEntry())
                d.audibleEntry.reset(QBMediaPlayerPlayListEntryAudible::Copy(r->GetAudibleEntry()));
            // A visual entry decides the kind and the frame count even when an audible one comes
            // with it.
            if (d.visualEntry) {
                // A failed count gives 0 frames but does not drop the element.
                if (d.visualEntry->GetNumPlayableFrames(rate, scale, &d.frameCount) != 0) d.frameCount = 0;
                switch (d.visualEntry->GetType()) {
                case QBMediaPlayerPlayListEntry::TypeVideo: d.kind = Control::Video; break;
                case QBMediaPlayerPlayListEntry::TypeTitle: d.kind = Control::Title; break;
                case QBMediaPlayerPlayListEntry::TypeSolidColor: d.kind = Control::SolidColor; break;
                default: d.kind = Control::NotPlaceable; break;
                }
            } else if (QBMediaPlayerPlayListEntryAudible* audio = d.audibleEntry.get()) {
                // A project with no rate yet counts at 29.97.
                const unsigned r0 = rate && scale ? rate : 1001, s0 = rate && scale ? scale : 30000;
                unsigned ownRate = 0, ownScale = 0;
                audio->GetVideoFrameRateAndScale(&ownRate, &ownScale);
                auto* standalone = dynamic_cast<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*>(audio);
                // A standalone audio entry lacking a video rate or scale borrows r0 and s0 for the
                // count and is set to 0, 0 afterwards, so the copy in the description does not
                // carry the borrowed rate. Without a playlist rate that is 30000 / 1001, about
                // 29.97.
                const bool borrowed = (ownRate == 0 || ownScale == 0) && standalone;
                if (borrowed) standalone->SetVideoFrameRateAndScale(r0, s0);
                if (audio->GetNumPlayablePlayListFrames(r0, s0, &d.frameCount) != 0) d.frameCount = 0;
                if (borrowed) standalone->SetVideoFrameRateAndScale(0, 0);
                d.kind = audio->GetType() == QBMediaPlayerPlayListEntry::TypeStandaloneAudio ? Control::StandaloneAudio
                                                                                           : Control::NotPlaceable;
            } else {
                continue;
            }
            break;
        }
        case Kind::Other:
            continue;
        }
        descriptions.push_back(std::move(d));
    }
    return descriptions;
}

}  // namespace qb::facade
