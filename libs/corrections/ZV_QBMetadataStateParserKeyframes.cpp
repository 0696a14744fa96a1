// Keyframe lists: reading and writing "CTLp", evaluation at the play head, the per-group flags
// and the keyframe actions.

#include "ZV_QBMetadataStateParser.h"

#include "libs/metadata/MetadataTags.h"

#include <algorithm>

namespace qb::corrections {

using Parser = ZV_QBMetadataStateParser;
using List = std::vector<std::unique_ptr<GroupKeyframe>>;

namespace {

// This order is also the order in which packKeyframeIntoCurrent() writes the groups into "CTLp"
// and refreshKeyframeValues() pushes them.
constexpr std::uint32_t kGroups[] = {kKeyframePrimaries, kKeyframe3D, kKeyframeWhiteBalance, kKeyframeFraming};

// Property names through which one group's state is published. setGroupFlags() sets all of them
// except `have`, which follows the list's contents and is routed by the load, add, remove and
// clear paths.
struct GroupKeys {
    std::uint32_t type;
    std::string_view canAdd, canRemove, before, after, have, editable;
};
constexpr GroupKeys kFlags[] = {
    {kKeyframePrimaries, "canAddKeyframePrimary", "canRemoveKeyframePrimary", "havePreviousKeyframePrimary",
     "haveNextKeyframePrimary", "havePrimaryKeyframes", "canChangePrimary"},
    {kKeyframe3D, "canAddKeyframe3D", "canRemoveKeyframe3D", "havePreviousKeyframe3D", "haveNextKeyframe3D",
     "have3DKeyframes", "canChange3D"},
    {kKeyframeWhiteBalance, "canAddKeyframeWB", "canRemoveKeyframeWB", "havePreviousKeyframeWB",
     "haveNextKeyframeWB", "haveWBKeyframes", "canChangeWB"},
    {kKeyframeFraming, "canAddKeyframeFraming", "canRemoveKeyframeFraming", "havePreviousKeyframeFraming",
     "haveNextKeyframeFraming", "haveFramingKeyframes", "canChangeFraming"},
};

// Knows the same four types as listOf(), so code that already holds a non-null list uses the
// result without a test. A new group has to be added to kFlags, kGroups, listOf() and activeOf()
// together.
const GroupKeys* flagsOf(std::uint32_t type)
{
    for (const auto& g : kFlags)
        if (g.type == type) return &g;
    return nullptr;
}

// The first keyframe at or after `target`.
List::const_iterator firstAtOrAfter(const List& list, std::uint32_t target)
{
    return std::find_if(list.begin(), list.end(), [&](const auto& k) { return k->frameNumber() >= target; });
}

// Builds a new keyframe of the same concrete class, placed at `frame` but with the values of `k`.
// The control type alone decides the static_cast, so it must agree with the real class; anything
// not named in the switch is taken as 3D.
std::unique_ptr<GroupKeyframe> copyAt(std::uint32_t frame, const GroupKeyframe& k)
{
    switch (k.controlType()) {
    case kKeyframePrimaries: return std::make_unique<KeyframePrimaries>(frame, static_cast<const KeyframePrimaries&>(k));
    case kKeyframeWhiteBalance:
        return std::make_unique<KeyframeWhiteBalance>(frame, static_cast<const KeyframeWhiteBalance&>(k));
    case kKeyframeFraming: return std::make_unique<KeyframeFraming>(frame, static_cast<const KeyframeFraming&>(k));
    default: return std::make_unique<Keyframe3D>(frame, static_cast<const Keyframe3D&>(k));
    }
}

// Only a's type is examined, and b is cast to match, so both must come from the same group's list.
// `frame` is a stored frame number between the two.
std::unique_ptr<GroupKeyframe> mixAt(std::uint32_t frame, const GroupKeyframe& a, const GroupKeyframe& b)
{
    switch (a.controlType()) {
    case kKeyframePrimaries:
        return std::make_unique<KeyframePrimaries>(static_cast<const KeyframePrimaries&>(a),
                                                   static_cast<const KeyframePrimaries&>(b), frame);
    case kKeyframeWhiteBalance:
        return std::make_unique<KeyframeWhiteBalance>(static_cast<const KeyframeWhiteBalance&>(a),
                                                      static_cast<const KeyframeWhiteBalance&>(b), frame);
    case kKeyframeFraming:
        return std::make_unique<KeyframeFraming>(static_cast<const KeyframeFraming&>(a),
                                                 static_cast<const KeyframeFraming&>(b), frame);
    default:
        return std::make_unique<Keyframe3D>(static_cast<const Keyframe3D&>(a), static_cast<const Keyframe3D&>(b),
                                            frame);
    }
}

}  // namespace

// Maps a group type to its owning list. Null for any other value, which the public calls use as
// their check for an unknown type.
List* Parser::listOf(std::uint32_t type)
{
    switch (type) {
    case kKeyframePrimaries: return &primaryKeyFrames_;
    case kKeyframe3D: return &keyFrames3D_;
    case kKeyframeWhiteBalance: return &RGBKeyFrames_;
    case kKeyframeFraming: return &framingKeyFrames_;
    default: return nullptr;
    }
}

// Shares the switch of the non-const version; the cast is harmless because that function only
// takes addresses and the result is const again.
const List* Parser::listOf(std::uint32_t type) const { return const_cast<Parser*>(this)->listOf(type); }

// Returns the address of the group's slot so that callers can both read and reset it. The slot
// does not own its keyframe: it points into the group's list and must be nulled whenever that
// element is erased.
const GroupKeyframe** Parser::activeOf(std::uint32_t type)
{
    switch (type) {
    case kKeyframePrimaries: return &activePrimaryKF_;
    case kKeyframe3D: return &active3DKF_;
    case kKeyframeWhiteBalance: return &activeRGBKF_;
    case kKeyframeFraming: return &activeFramingKF_;
    default: return nullptr;
    }
}

// The slot address is dereferenced directly, so `type` must be one of the four groups. The result
// is null unless the latest lookup landed exactly on a keyframe.
const GroupKeyframe* Parser::activeKeyframe(std::uint32_t type) const
{
    return *const_cast<Parser*>(this)->activeOf(type);
}

void Parser::refreshKeyframesFromMetadata()
{
    const Dictionary cam = cameraMetaData_ ? cameraMetaData_->metadata() : Dictionary();
    auto ufrm = cam.find("UFRM");
    // Without "UFRM" there is no base for frame numbers, so the keyframes are hidden and the lists
    // and offset keep their previous contents.
    if (ufrm == cam.end()) {
        p_.hidekeyframes = true;
        return;
    }
    route("hidekeyframes", Value(false));
    // Keyframes are stored with this offset included, while callers pass frames without it: with
    // an offset of 100, frame 20 matches a keyframe stored at 120. The clamp keeps the value
    // within 32 bits, so -5 becomes 0, as does an unreadable value.
    p_keyframeOffset_ = std::uint32_t(std::clamp<std::int64_t>(ufrm->second.toInt64().value_or(0), 0, 0xFFFFFFFF));
    // Clear all groups before reading, since "CTLp" holds them mixed in one array and the loop
    // below only appends. The active slots go too, because they pointed into the old lists.
    for (auto type : kGroups) {
        listOf(type)->clear();
        *activeOf(type) = nullptr;
    }
    const Dictionary cur = currentData_ ? currentData_->metadata() : Dictionary();
    auto ctlp = cur.find("CTLp");
    if (ctlp == cur.end() || !ctlp->second.array() || ctlp->second.array()->empty()) return;
    // Elements that yield no keyframe are skipped; the others are sorted into lists by their own
    // control type.
    for (const Value& element : *ctlp->second.array())
        if (auto k = keyframeFromMetadata(element)) listOf(k->controlType())->push_back(std::move(k));
    for (auto type : kGroups) {
        auto& list = *listOf(type);
        // The lookups need ascending order, and the stored array is not assumed to have it. The
        // stable sort keeps equal elements in their stored order.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    }
    route("haveWBKeyframes", Value(!RGBKeyFrames_.empty()));
    route("havePrimaryKeyframes", Value(!primaryKeyFrames_.empty()));
    route("have3DKeyframes", Value(!keyFrames3D_.empty()));
    route("haveFramingKeyframes", Value(!framingKeyFrames_.empty()));
}

// Rebuilds the whole "CTLp" array from all four lists, whichever one changed. It changes only the
// current metadata, so the callers follow it with writeCurrent().
bool Parser::packKeyframeIntoCurrent()
{
    Array all;
    all.reserve(primaryKeyFrames_.size() + keyFrames3D_.size());
    for (auto type : kGroups)
        for (const auto& k : *listOf(type))
            if (auto d = k->metadata()) all.emplace_back(std::move(*d));
    // With no keyframes left the tag is removed instead of being stored as an empty array; loading
    // treats both cases alike.
    if (all.empty())
        current().removeObject("CTLp");
    else
        current().addObject(Value(std::move(all)), "CTLp");
    return true;
}

// Returns a bit mask for the frame: 4 for a keyframe before it, 2 for one after it, 1 for one
// exactly on it. With keyframes at 10, 20 and 30 and no offset, frame 5 gives 2, frame 15 gives 6,
// frame 20 gives 7, frame 30 gives 5 and frame 35 gives 4. It also records the frame in
// lastFrameNumber_, which removeKeyframe() later uses, and sets the active slot only on an exact
// hit.
std::uint32_t Parser::keyFrameIndicatorOfType(std::uint32_t type, std::uint32_t frame)
{
    lastFrameNumber_ = frame;
    const List* list = listOf(type);
    if (!list) return 0;
    *activeOf(type) = nullptr;
    if (list->empty()) return 0;
    const std::uint32_t target = frame + p_keyframeOffset_;
    auto it = firstAtOrAfter(*list, target);
    // Every keyframe lies before the target, so only the "before" bit applies.
    if (it == list->end()) return 4;
    std::uint32_t indicator = 0;
    if (it != list->begin()) indicator += 4;
    // `it` itself counts as a later keyframe when it lies beyond the target; when it sits on the
    // target, a following element is needed.
    if (std::next(it) != list->end() || (*it)->frameNumber() > target) indicator += 2;
    if ((*it)->frameNumber() == target) {
        indicator += 1;
        *activeOf(type) = it->get();
    }
    return indicator;
}

// Evaluates the group at a frame and hands the caller a new keyframe, never the stored one. With
// keyframes at 10 and 20, frame 5 takes the values of 10, frame 15 is mixed from both and frame 25
// takes the values of 20. Like the indicator, it records the frame and resets the active slot.
std::unique_ptr<GroupKeyframe> Parser::keyFrameValuesOfType(std::uint32_t type, std::uint32_t frame)
{
    lastFrameNumber_ = frame;
    const List* list = listOf(type);
    if (!list) return nullptr;
    *activeOf(type) = nullptr;
    const std::uint32_t target = frame + p_keyframeOffset_;
    // With no keyframes the values come from the parser's present settings, so the first keyframe
    // added captures what is currently set.
    if (list->empty()) {
        switch (type) {
        case kKeyframePrimaries: return std::make_unique<KeyframePrimaries>(target, *this);
        case kKeyframeWhiteBalance: return std::make_unique<KeyframeWhiteBalance>(target, *this);
        case kKeyframeFraming: return std::make_unique<KeyframeFraming>(target, *this);
        default: return std::make_unique<Keyframe3D>(target, *this);
        }
    }
    auto it = firstAtOrAfter(*list, target);
    if (it == list->end()) return copyAt(target, *list->back());
    if ((*it)->frameNumber() == target) {
        *activeOf(type) = it->get();
        return copyAt(target, **it);
    }
    // This test must precede the mix, because std::prev() on the first element would be invalid.
    if (it == list->begin()) return copyAt(target, **it);
    return mixAt(target, **std::prev(it), **it);
}

// Exact matches only; 0x7FFFFFFF means either no keyframe on that frame or an unknown type. Unlike
// the other lookups it leaves lastFrameNumber_ and the active slot alone.
std::int32_t Parser::indexOfFrameOfType(std::uint32_t type, std::uint32_t frame) const
{
    const List* list = listOf(type);
    if (!list) return 0x7FFFFFFF;
    const std::uint32_t target = frame + p_keyframeOffset_;
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->frameNumber() == target) return std::int32_t(i);
    return 0x7FFFFFFF;
}

// Walks backwards, so the first hit is the nearest keyframe strictly before the frame. The offset
// is taken off again, giving a frame in the caller's numbering. A result of 0 can mean "none" as
// well as frame 0.
std::uint32_t Parser::previousKeyframeOfType(std::uint32_t type, std::uint32_t frame)
{
    lastFrameNumber_ = frame;
    const List* list = listOf(type);
    if (!list) return 0;
    *activeOf(type) = nullptr;
    const std::uint32_t target = frame + p_keyframeOffset_;
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        if ((*it)->frameNumber() < target) return (*it)->frameNumber() - p_keyframeOffset_;
    return 0;
}

// Mirror image of previousKeyframeOfType(): a keyframe on the frame itself is passed over, and 0
// is returned when nothing follows.
std::uint32_t Parser::nextKeyFrameOfType(std::uint32_t type, std::uint32_t frame)
{
    lastFrameNumber_ = frame;
    const List* list = listOf(type);
    if (!list) return 0;
    *activeOf(type) = nullptr;
    const std::uint32_t target = frame + p_keyframeOffset_;
    for (const auto& k : *list)
        if (k->frameNumber() > target) return k->frameNumber() - p_keyframeOffset_;
    return 0;
}

std::vector<std::uint32_t> Parser::keyFrameFramesOfType(std::uint32_t type)
{
    std::vector<std::uint32_t> out;
    const List* list = listOf(type);
    if (!list) return out;
    *activeOf(type) = nullptr;
    for (const auto& k : *list) out.push_back(k->frameNumber() - p_keyframeOffset_);
    return out;
}

void Parser::setGroupFlags(std::uint32_t type, std::uint32_t indicator, bool haveList)
{
    const GroupKeys* g = flagsOf(type);
    if (!g) return;
    // With keyframes, values can be edited only while standing on one. An indicator of 6, between
    // two keyframes, allows adding but neither removing nor editing.
    if (haveList) {
        route(g->before, Value((indicator & 4) != 0));
        route(g->after, Value((indicator & 2) != 0));
        route(g->canAdd, Value((indicator & 1) == 0));
        route(g->canRemove, Value((indicator & 1) != 0));
        route(g->editable, Value((indicator & 1) != 0));
    } else {
        route(g->before, Value(false));
        route(g->after, Value(false));
        route(g->canAdd, Value(true));
        route(g->canRemove, Value(false));
        route(g->editable, Value(true));
    }
}

// Publishes evaluated values as properties. For eye choice 0 they go out as they are; for 1 or 2,
// primaries and white balance are combined with that eye's own metadata, while 3D and framing push
// nothing.
void Parser::pushGroupValues(std::uint32_t type, const GroupKeyframe& k)
{
    const std::int32_t e = p_.eyeChoice;
    const Dictionary eye = e == 1 && currentDataLeft_    ? currentDataLeft_->metadata()
                           : e == 2 && currentDataRight_ ? currentDataRight_->metadata()
                                                         : Dictionary();
    const Dictionary* ed = &eye;
    switch (type) {
    case kKeyframePrimaries: {
        const auto keys = KeyframePrimaries::clipKeys();
        if (e == 0) {
            for (std::size_t i = 0; i < keys.size(); ++i) route(keys[i], Value(k.value(i)));
        } else if (e == 1 || e == 2) {
            // Gains multiply and the other two triples add, so the last argument is the neutral
            // value of each operation, 1 or 0. A keyframe gain of 1.2 with an eye gain of 0.5
            // shows as 0.6.
            for (std::size_t i = 0; i < 3; ++i) {
                route(keys[i], Value(k.value(i) * arrayValueFrom(ed, "RGBG", std::uint32_t(i), 1)));
                route(keys[3 + i], Value(k.value(3 + i) + arrayValueFrom(ed, "GAMT", std::uint32_t(i), 0)));
                // The eye's lift is stored as a plain difference (as it is loaded and written).
                route(keys[6 + i], Value(arrayValueFrom(ed, "RGBO", std::uint32_t(i), 0) + k.value(6 + i)));
            }
            route("saturation", Value(singleValueFrom(ed, "SATU", 0) + k.value(9)));
            route("exposure", Value(singleValueFrom(ed, "EXPS", 1) * k.value(10)));
            route("contrast", Value(singleValueFrom(ed, "CTRS", 0) + k.value(11)));
        }
        break;
    }
    case kKeyframe3D:
        if (e == 0) {
            const auto keys = Keyframe3D::clipKeys();
            for (std::size_t i = 0; i < keys.size(); ++i) route(keys[i], Value(k.value(i)));
        }
        break;
    case kKeyframeWhiteBalance:
        if (e == 0) {
            route("red", Value(k.value(0)));
            route("green", Value(k.value(1)));
            // Blue is element 3, not 2, in the keyframe as well as in "WBAL".
            route("blue", Value(k.value(3)));
        } else if (e == 1 || e == 2) {
            route("red", Value(k.value(0) * arrayValueFrom(ed, "WBAL", 0, 1)));
            route("green", Value(k.value(1) * arrayValueFrom(ed, "WBAL", 1, 1)));
            route("blue", Value(k.value(3) * arrayValueFrom(ed, "WBAL", 3, 1)));
        }
        break;
    case kKeyframeFraming:
        if (e == 0) {
            const auto keys = KeyframeFraming::clipKeys();
            for (std::size_t i = 0; i < 6; ++i) route(keys[i], Value(k.value(i)));
            // The keyframe holds two edges, the properties a start counted from the other end and
            // a width. Values 0.25 and 0.75 give a start of 0.75 and a width of 0.5.
            route("vignetteStart", Value(1 - k.value(6)));
            route("vignetteWidth", Value(k.value(7) - k.value(6)));
            route("vignetteGain", Value(k.value(8)));
        }
        break;
    default: break;
    }
}

void Parser::refreshKeyframeValues()
{
    // Remember the parent's batch state so that a batch already opened by a caller is still open
    // afterwards.
    const bool wasBatch = parent_ && parent_->isBatchUpdating();
    updatingKeyframes_ = true;
    if (parent_) parent_->setIsBatchUpdating(true);
    for (auto type : kGroups) {
        const List& list = *listOf(type);
        if (!list.empty()) {
            // Both calls use lastFrame_, so lastFrameNumber_ and the active slot end up describing
            // the play head for this group.
            setGroupFlags(type, keyFrameIndicatorOfType(type, lastFrame_), true);
            if (auto k = keyFrameValuesOfType(type, lastFrame_)) pushGroupValues(type, *k);
            // The temperature and tint shown are those of the gains just pushed.
            if (type == kKeyframeWhiteBalance) updateKelvinFromRGB();
        } else {
            setGroupFlags(type, 0, false);
        }
    }
    updatingKeyframes_ = false;
    if (parent_) parent_->setIsBatchUpdating(wasBatch);
}

// Inserts a keyframe at lastFrame_ holding the group's evaluated values there, so a keyframe
// placed between two others starts from the mixed values. Flags, metadata and the written state
// are then brought into line.
void Parser::addKeyframe(std::uint32_t type)
{
    if (List* list = listOf(type)) {
        const GroupKeys* g = flagsOf(type);
        if (type == kKeyframeWhiteBalance) {
            route("canAddKeyframeWB", Value(false));
            route("canRemoveKeyframeWB", Value(true));
        }
        setDirect(g->canAdd, Value(false));
        setDirect(g->canRemove, Value(true));
        if (type == kKeyframeFraming) setDirect(g->editable, Value(true));
        auto k = keyFrameValuesOfType(type, lastFrame_);
        // Taken before the move; the pointer stays good through the sort, because only the owning
        // pointers change places in the vector.
        const GroupKeyframe* added = k.get();
        list->push_back(std::move(k));
        std::stable_sort(list->begin(), list->end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
        *activeOf(type) = added;
        // Ask again now that the keyframe is in the list: added at 15 between 10 and 20, it gives
        // 7, so adding is turned off and removing on.
        const std::uint32_t ind = keyFrameIndicatorOfType(type, lastFrame_);
        ++routing_;
        route(g->before, Value((ind & 4) != 0));
        route(g->after, Value((ind & 2) != 0));
        route(g->canAdd, Value((ind & 1) == 0));
        route(g->canRemove, Value((ind & 1) != 0));
        route(g->have, Value(true));
        route(g->editable, Value(true));
        --routing_;
    }
    packKeyframeIntoCurrent();
    lastFrameNumber_ = lastFrame_;
    writeCurrent();
}

// Removes the keyframes at lastFrameNumber_, the frame of the latest lookup, not directly at
// lastFrame_.
void Parser::removeKeyframe(std::uint32_t type)
{
    if (List* list = listOf(type)) {
        const GroupKeys* g = flagsOf(type);
        *activeOf(type) = nullptr;
        const std::size_t n = list->size();
        ++routing_;
        route(g->canAdd, Value(true));
        route(g->canRemove, Value(false));
        // The count is from before the removal, so 1 means the group is about to lose its last
        // keyframe and return to plain, editable values.
        route(g->editable, Value(n <= 1));
        --routing_;
        // Fixed before the flag changes, because clearing a group runs refreshKeyframeValues(),
        // whose lookups in the remaining groups can overwrite lastFrameNumber_.
        const std::uint32_t target = lastFrameNumber_ + p_keyframeOffset_;
        // Clearing the flag with the group's last keyframe clears the whole group.
        ++routing_;
        if (parent_)
            route(g->have, Value(n > 1));
        else
            setHaveKeyframes(type, n > 1);
        --routing_;
        // begin() is taken only after the flag step, which may have emptied the list. The loop
        // does not stop at the first match, so several keyframes on one frame all go.
        for (auto it = list->begin(); it != list->end();) {
            if ((*it)->frameNumber() == target) {
                it = list->erase(it);
                packKeyframeIntoCurrent();
            } else {
                ++it;
            }
        }
    }
    writeCurrent();
}

void Parser::setHaveKeyframes(std::uint32_t type, bool have)
{
    List* list = listOf(type);
    if (!list) return;
    bool& flag = type == kKeyframePrimaries      ? p_.havePrimaryKeyframes
                 : type == kKeyframeWhiteBalance ? p_.haveWBKeyframes
                 : type == kKeyframeFraming      ? p_.haveFramingKeyframes
                                                 : p_.have3DKeyframes;
    // Setting the flag cannot create keyframes; it merely takes on whether the list has entries.
    if (have) {
        flag = !list->empty();
        return;
    }
    if (list->empty()) return;
    clearKeyFramesOfType(type);
    flag = false;
    // The plain values have to be loaded again once the keyframes are gone; for 3D,
    // clearKeyFramesOfType() has already restored them.
    if (type != kKeyframe3D) loadFromCurrent();
}

void Parser::clearKeyFramesOfType(std::uint32_t type)
{
    if (List* list = listOf(type)) {
        list->clear();
        *activeOf(type) = nullptr;
        if (type == kKeyframe3D) {
            p_.have3DKeyframes = false;
            p_.canChange3D = true;
            // Saved and put back, so a batch that was already running is not ended here.
            const bool wasBatch = batchUpdate_;
            batchUpdate_ = true;
            static constexpr std::pair<std::string_view, std::string_view> k3D[] = {
                {"HOFF", "horizontal3D"}, {"VOFF", "vertical3D"}, {"ROFF", "rotation3D"}, {"KYST", "keystone"},
                {"TILT", "depthTilt"},    {"MSKL", "maskLeft"},   {"MSKR", "maskRight"},
            };
            ++routing_;
            // Puts the properties back to the values in the main metadata, with 0 as the fallback;
            // the zoom below uses 1.
            for (auto [tag, key] : k3D) route(key, Value(mainMetadataForKey(tag, 0.0)));
            route("diffZoom", Value(mainMetadataForKey("DZOM", 1.0)));
            --routing_;
            packKeyframeIntoCurrent();
            batchUpdate_ = wasBatch;
        } else {
            packKeyframeIntoCurrent();
            const GroupKeys* g = flagsOf(type);
            // Framing can be the fall-through here because 3D was handled in the other branch.
            bool& flag = type == kKeyframePrimaries      ? p_.havePrimaryKeyframes
                         : type == kKeyframeWhiteBalance ? p_.haveWBKeyframes
                                                         : p_.haveFramingKeyframes;
            flag = false;
            setDirect(g->editable, Value(true));
        }
    }
    writeCurrent();
    // Done last, so that the flags published for every group reflect the emptied list.
    refreshKeyframeValues();
}

// Goes through the "have" flags instead of the lists, so each group takes the same path as when
// its flag is switched off singly. Without a parent, setHaveKeyframes() passes over groups that
// are already empty.
void Parser::clearAllKeyframes()
{
    ++routing_;
    for (auto type : {kKeyframeWhiteBalance, kKeyframe3D, kKeyframePrimaries, kKeyframeFraming}) {
        if (parent_)
            route(flagsOf(type)->have, Value(false));
        else
            setHaveKeyframes(type, false);
    }
    --routing_;
}

// The play head moves only if the parent can map the frame to a location. The search itself resets
// the group's active slot, even when no move follows.
void Parser::navigateKeyframe(std::uint32_t type, bool forward)
{
    const std::uint32_t f = forward ? nextKeyFrameOfType(type, lastFrame_) : previousKeyframeOfType(type, lastFrame_);
    double location = 0;
    if (parent_ && parent_->mapFullSpanSourceFrameIndex(f, &location)) parent_->moveNormalizedPlayHead(location);
}

}  // namespace qb::corrections
