/*
 * Names an undo step by comparing two snapshots of a storyboard. outlineOf reduces a board to
 * counts, a length and one settings string per picture-track entry; undoStepName tests the counts
 * and the length first and turns to the settings only when those agree. correctionChanged then
 * parses both strings, walks the two trees side by side and gathers the panel titles of tags that
 * differ. The titles go into a set, so several tags of one panel still count as one correction.
 */
#include "app/document/UndoStepNames.h"

#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "libs/metadata/MetadataTupleStream.h"

#include <memory>
#include <set>
#include <span>
#include <string_view>

namespace qb::document {

namespace {

// The picture and title numbers index the visual tracks and the music number the audible ones, so
// the two 1s do not clash.
constexpr unsigned kPictureTrack = 0, kTitleTrack = 1, kMusicTrack = 1;

// The settings tags each correction panel writes, by the panel's title. The flips are shared by
// the Framing and 3D panels, so they are named for what they do.
constexpr std::pair<std::string_view, std::string_view> kCorrectionOfTag[] = {
    {"WBAL", "White Balance"}, {"WBKT", "White Balance"},
    {"RGBG", "Primaries"},     {"GAMT", "Primaries"},     {"RGBO", "Primaries"},  {"SATU", "Primaries"},
    {"EXPS", "Primaries"},     {"CTRS", "Primaries"},     {"BLSH", "Primaries"},
    {"MASK", "Framing"},       {"ZOOM", "Framing"},       {"OFFX", "Framing"},    {"OFFY", "Framing"},
    {"OFFR", "Framing"},       {"OFFH", "Framing"},       {"OFFC", "Framing"},    {"OFFD", "Framing"},
    {"OFFW", "Framing"},       {"VGNS", "Framing"},       {"VGNE", "Framing"},    {"VGNG", "Framing"},
    {"HOFF", "3D"},            {"VOFF", "3D"},            {"ROFF", "3D"},         {"KYST", "3D"},
    {"DZOM", "3D"},            {"TILT", "3D"},            {"MSKL", "3D"},         {"MSKR", "3D"},
    {"CSWP", "3D"},            {"CHFP", "Flip"},
    {"LOOK", "Look"},          {"LCRC", "Look"},
    {"DEMO", "Debayer"},
    {"CCRV", "Workspace"},     {"HPNT", "Workspace"},     {"BMTX", "Workspace"},
};

std::string_view correctionOfTag(std::string_view tag)
{
    for (const auto& [t, name] : kCorrectionOfTag)
        if (t == tag) return name;
    return {};
}

void collectAll(const Value& v, std::set<std::string_view>& out);

void collectAll(const Dictionary& d, std::set<std::string_view>& out)
{
    for (const auto& [key, value] : d) {
        if (auto name = correctionOfTag(key); !name.empty()) out.insert(name);
        // Goes down even below a listed tag, since a nested dictionary or array may hold tags of
        // other panels.
        collectAll(value, out);
    }
}

void collectAll(const Value& v, std::set<std::string_view>& out)
{
    if (const Dictionary* d = v.dictionary()) collectAll(*d, out);
    if (const Array* a = v.array())
        for (const Value& e : *a) collectAll(e, out);
}

void collectChanged(const Dictionary& a, const Dictionary& b, std::set<std::string_view>& out);

// The corrections of the tags that differ between two values, into eyes and keyframes.
void collectChanged(std::string_view key, const Value* a, const Value* b, std::set<std::string_view>& out)
{
    if (a && b && *a == *b) return;
    if (a && b && a->dictionary() && b->dictionary()) return collectChanged(*a->dictionary(), *b->dictionary(), out);
    if (a && b && a->array() && b->array() && a->array()->size() == b->array()->size()) {
        for (std::size_t i = 0; i < a->array()->size(); ++i)
            collectChanged({}, &(*a->array())[i], &(*b->array())[i], out);
        return;
    }
    // One side is missing, the kinds or array lengths differ, or a plain value changed: nothing
    // finer can be paired up, so the tag itself and every listed tag below either side count as
    // changed. An array grown from two dictionaries to three thus names the tags of all five.
    if (auto name = correctionOfTag(key); !name.empty()) out.insert(name);
    if (a) collectAll(*a, out);
    if (b) collectAll(*b, out);
}

void collectChanged(const Dictionary& a, const Dictionary& b, std::set<std::string_view>& out)
{
    // The first pass takes the keys of a, shared or removed, and the second those only in b, so a
    // shared key is not compared twice.
    for (const auto& [key, value] : a) collectChanged(key, &value, b.contains(key) ? &b.find(key)->second : nullptr, out);
    for (const auto& [key, value] : b)
        if (!a.contains(key)) collectChanged(key, nullptr, &value, out);
}

Dictionary settingsOf(const std::string& bytes)
{
    std::error_code ec;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return MetadataTupleStream::read(std::span(data, bytes.size()), std::int64_t(bytes.size()), nullptr, ec);
}

}  // namespace

std::string correctionChanged(const std::string& before, const std::string& after)
{
    if (before == after) return {};
    // The views point into the static table, so they outlive the two parsed dictionaries, which
    // are gone after the next statement.
    std::set<std::string_view> names;
    collectChanged(settingsOf(before), settingsOf(after), names);
    // The bytes differ but no correction was gathered; undoStepName takes the empty result as no
    // change for that clip.
    if (names.empty()) return {};
    return names.size() == 1 ? std::string(*names.begin()) : "Clip Settings";
}

StoryboardOutline outlineOf(QBObjCMediaPlayerPlayListStoryboard* board)
{
    using Entry = QBMediaPlayerPlayListEntry;
    StoryboardOutline o;
    if (!board) return o;
    // Undo states are copies of their own: nobody else holds their track locks.
    for (unsigned track : {kPictureTrack, kTitleTrack}) {
        unsigned count = 0;
        if (board->getPlayListTrackVisualNumEntries(track, &count) != 0) continue;
        for (unsigned i = 0; i < count; ++i) {
            Entry::Type type = Entry::TypeNone;
            if (board->getPlayListEntryVisualType(track, i, &type) != 0) continue;
            // Titles count on both tracks, clips on the picture track alone; another kind of entry
            // on the title track is not counted.
            if (type == Entry::TypeTitle)
                ++o.titles;
            else if (track == kPictureTrack)
                ++o.clips;
            if (track != kPictureTrack) continue;
            if (bool dissolve = false; board->getPlayListEntryVisualHasTransition(track, i, &dissolve) == 0 && dissolve)
                ++o.dissolves;
            // Declared inside the loop so that one entry's settings cannot carry over to the next.
            // Each picture entry whose type was read adds one string, even an empty one, because
            // undoStepName pairs the strings by position.
            std::vector<std::uint8_t> bytes;
            board->getPlayListEntryVisualImporterUserData(track, i, &bytes);
            o.settings.emplace_back(bytes.begin(), bytes.end());
        }
    }
    unsigned music = 0;
    if (board->getPlayListTrackAudibleNumEntries(kMusicTrack, &music) == 0)
        for (unsigned i = 0; i < music; ++i)
            if (Entry::Type type = Entry::TypeNone;
                board->getPlayListEntryAudibleType(kMusicTrack, i, &type) == 0 && type != Entry::TypeSilence)
                ++o.sounds;
    board->getTotalNumPlayableFrames(&o.frames);
    return o;
}

// The first match wins and the order matters, since deleting a clip may also take away a dissolve
// and shorten the storyboard. With clips going from 5 to 4, dissolves from 2 to 1 and frames from
// 300 to 260, the step is "Delete Clip", not "Delete Dissolve" or "Trim".
std::string undoStepName(const StoryboardOutline& before, const StoryboardOutline& after)
{
    // A split makes two clips of one and leaves the storyboard as long as it was (a title or a
    // sound added over the picture may too: those are told by their own counts).
    if (after.clips == before.clips + 1 && after.titles == before.titles && after.sounds == before.sounds &&
        after.frames == before.frames)
        return "Split";
    if (after.titles > before.titles) return "Add Title";
    if (after.titles < before.titles) return "Delete Title";
    if (after.clips > before.clips) return after.clips == before.clips + 1 ? "Add Clip" : "Add Clips";
    if (after.clips < before.clips) return before.clips == after.clips + 1 ? "Delete Clip" : "Delete Clips";
    if (after.sounds > before.sounds) return "Add Sound";
    if (after.sounds < before.sounds) return "Delete Sound";
    if (after.dissolves > before.dissolves) return after.dissolves == before.dissolves + 1 ? "Add Dissolve" : "Add Dissolves";
    if (after.dissolves < before.dissolves) return before.dissolves == after.dissolves + 1 ? "Delete Dissolve" : "Delete Dissolves";
    if (after.frames != before.frames) return "Trim";
    // The same clips in the same places: a correction changed one clip's settings, or a paste or
    // a preset gave several clips the same change.
    if (after.settings.size() == before.settings.size()) {
        std::string name;
        for (std::size_t i = 0; i < after.settings.size(); ++i) {
            const std::string changed = correctionChanged(before.settings[i], after.settings[i]);
            // Two clips that both give "White Balance" keep that name; one "White Balance" and one
            // "Look" end as "Clip Settings".
            if (changed.empty() || changed == name) continue;
            if (!name.empty()) return "Clip Settings";
            name = changed;
        }
        if (!name.empty()) return name;
    }
    return "Change";
}

}  // namespace qb::document
