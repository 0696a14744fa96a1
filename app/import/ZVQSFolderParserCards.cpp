// The MXF card parsers: Panasonic clip folders (stereo eyes told apart by the UMID's instance
// number, the other eye searched on the cards beside) and Canon clip folders.

#include <cctype>
#include <map>

#include "app/import/ImportValues.h"
#include "app/import/ZVQSFolderParser.h"
#include "libs/sources/mxf/CanonMxfClipSource.h"
#include "libs/sources/mxf/PanasonicMxfSource.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/utilities/CardNames.h"

namespace qb {

namespace fs = std::filesystem;
using namespace qb::transcode;
using namespace qb::utilities;

namespace {

// A UMID as text: 64 hex digits; the instance number at 26 (six digits) and the material number
// from 32.
constexpr std::size_t kUmidInstanceAt = 26, kUmidInstanceDigits = 6, kUmidMaterialAt = 32;

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::vector<fs::path> entriesOf(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // An error, such as a folder that is missing or can't be read, ends the loop, so the caller
    // gets the entries gathered so far or an empty list. The order of the entries is not
    // specified.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
    return out;
}

// The named child of a folder, its name compared without regard to case: cards written by the
// cameras' own file systems are read where names may come in either case.
std::optional<fs::path> childIgnoringCase(const fs::path& folder, std::string_view name) {
    // The exact spelling is tried first, so the folder is listed only when that fails.
    if (isDirectory(folder / name)) return folder / name;
    for (const auto& e : entriesOf(folder))
        if (sameIgnoringCase(e.filename().string(), name) && isDirectory(e)) return e;
    return std::nullopt;
}

std::optional<std::string> umidOf(const qb::Value& d) {
    const qb::Value* v = d.find(kClipUMID);
    const std::string* text = v ? v->text() : nullptr;
    // The text is copied, so it stays usable after the description is moved into a list.
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The six hex digits of the instance number.
std::optional<long> instanceNumber(const std::string& umid) {
    // With 32 characters present, the six digits at 26 to 31 are complete.
    if (umid.size() < kUmidMaterialAt) return std::nullopt;
    const std::string digits = umid.substr(kUmidInstanceAt, kUmidInstanceDigits);
    long n = 0;
    std::size_t i = 0;
    while (i < digits.size() && std::isspace((unsigned char)digits[i])) ++i;
    const std::size_t start = i;
    // Reading stops at the first character that is not a hex digit: "000001" gives 1, "00001A"
    // gives 26. Six digits reach at most 16777215, which fits a long.
    for (; i < digits.size() && std::isxdigit((unsigned char)digits[i]); ++i)
        n = n * 16 + (std::isdigit((unsigned char)digits[i]) ? digits[i] - '0' : std::tolower(digits[i]) - 'a' + 10);
    // Without a leading digit the answer is nothing, not 0, so the caller can tell the two apart.
    if (i == start) return std::nullopt;
    return n;
}

// Filled across several cards: the two eyes of a clip meet under the same key, one in a and one in
// b.
struct PanasonicLists {
    qb::Dictionary a, b;
    bool sawStereo = false;
};

void sortPanasonicFolder(const fs::path& folder, const std::optional<std::string>& reel, PanasonicLists& lists) {
    const qb::sources::PanasonicMxfSource source;
    for (const auto& entry : entriesOf(folder)) {
        if (!hasExtension(entry, "XML")) continue;
        qb::Value d = source.mutableDescriptionFor(entry, reel);
        if (!d.isDictionary()) continue;
        const qb::Value* grouping = d.find(kClipGrouping);
        if (!grouping) continue;
        const auto umid = umidOf(d);
        const auto key = umid ? umidMaterialKey(*umid) : std::nullopt;
        if (!key) {
            importvalues::log("card clip " + entry.string() + " has no usable UMID, left out");
            continue;
        }
        // Grouping points into d, so it must be read before d is moved away. Clips with a value
        // other than 8 go to a without a look at their instance number.
        if (importvalues::integer(*grouping) != 8) {
            lists.a[*key] = std::move(d);
            continue;
        }
        lists.sawStereo = true;
        const auto instance = instanceNumber(*umid);
        if (!instance) continue;
        (*instance == 1 ? lists.a : lists.b)[*key] = std::move(d);
    }
}

}  // namespace

std::optional<std::string> umidMaterialKey(const std::string& umid) {
    // Shorter UMIDs have no material number; reading one would run past the text.
    if (umid.size() < kUmidMaterialAt) return std::nullopt;
    return umid.substr(kUmidMaterialAt);
}

int PanasonicMXFParser::processTreeAtPath(const fs::path& folder, qb::Value* leftClips, qb::Value* rightClips) const {
    if (!leftClips || !rightClips) return parse::kSingles;
    const fs::path clean = folder.lexically_normal();
    // A path ending in a slash has an empty file name; dropping it makes the parent steps below
    // count from the clip folder itself.
    const fs::path given = clean.has_filename() ? clean : clean.parent_path();
    std::optional<fs::path> card, cardParent;
    std::optional<std::string> reel;
    // For /media/shoot/A001/CONTENTS/CLIP the card is /media/shoot/A001, its parent /media/shoot
    // and the reel "shoot", which the cards beside it share.
    if (pathComponentCount(given) >= 5) {
        card = given.parent_path().parent_path();
        cardParent = card->parent_path();
        reel = cardParent->filename().string();
    }
    PanasonicLists lists;
    sortPanasonicFolder(given, reel, lists);
    // The given card is read first, because only a stereo clip found there makes the search of its
    // neighbours worthwhile.
    if (lists.sawStereo && cardParent) {
        for (const auto& sibling : entriesOf(*cardParent)) {
            // The given card is skipped by name, as it has already been read.
            if (!isDirectory(sibling) || sameIgnoringCase(sibling.filename().string(), card->filename().string())) continue;
            const auto contents = childIgnoringCase(sibling, "Contents");
            const auto clips = contents ? childIgnoringCase(*contents, "Clip") : std::nullopt;
            if (clips) sortPanasonicFolder(*clips, reel, lists);
        }
    }
    if (lists.a.empty() && lists.b.empty()) return parse::kSingles;
    *rightClips = std::move(lists.b);
    // The left slot keeps its former value when a is empty, whereas the right slot is replaced
    // even by an empty dictionary.
    if (!lists.a.empty()) *leftClips = std::move(lists.a);
    return parse::kPairs;
}

int CanonMXFParser::processTreeAtPath(const fs::path& folder, qb::Value*, qb::Value* rightClips) const {
    if (!rightClips) return parse::kSingles;
    const fs::path clean = folder.lexically_normal();
    const fs::path given = clean.has_filename() ? clean : clean.parent_path();
    std::optional<std::string> reel;
    // Here the reel is the card folder's own name: /media/shoot/A001/CONTENTS/CLIPS001 gives
    // "A001".
    if (pathComponentCount(given) >= 5) reel = given.parent_path().parent_path().filename().string();
    const qb::sources::CanonMxfClipSource source;
    qb::Dictionary clips;
    for (const auto& entry : entriesOf(given)) {
        if (!isDirectory(entry)) continue;
        const std::string name = entry.filename().string();
        // The description is named after its folder, as in AA0001/AA0001.XML.
        qb::Value d = source.mutableDescriptionFor(entry / (name + ".XML"), reel);
        if (!d.dictionary() || d.dictionary()->empty()) continue;
        // For folder AA0001 the filled-in text is 32 zeros and "AA0001"; umidMaterialKey cuts off
        // the zeros, so the key becomes "AA0001".
        if (!d.find(kClipUMID)) {
            // The camera writes no UMID: the clip's folder name stands in for the material number.
            (*d.dictionary())[kClipUMID] = std::string(kUmidMaterialAt, '0') + name;
            (*d.dictionary())[kClipRootName] = name;
        }
        const auto umid = umidOf(d);
        const auto key = umid ? umidMaterialKey(*umid) : std::nullopt;
        if (!key) {
            importvalues::log("card clip " + entry.string() + " has no usable UMID, left out");
            continue;
        }
        clips[*key] = std::move(d);
    }
    *rightClips = std::move(clips);
    // This is also the answer when no clip was found; the right slot then holds an empty
    // dictionary.
    return parse::kPairs;
}

}  // namespace qb
