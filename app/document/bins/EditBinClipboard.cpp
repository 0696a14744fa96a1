// The edit bin's clipboard item and the play head carried across a storyboard's re-timing.
#include "app/document/bins/EditBinClipboard.h"

#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "libs/common/ValuePlist.h"

#include <algorithm>

namespace qb::document {

namespace {

// The result converts to an empty optional of any type, so a reader can store its reason and
// return in one statement. A null `error` drops the reason.
std::nullopt_t refuse(std::string* error, std::string reason)
{
    if (error) *error = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> editBinClipboardData(const EditBinClipboardItem& item)
{
    // The order is the format: the reader takes element 0 as the settings and element 1 as the
    // clips.
    const qb::Array pair{qb::Value(item.metadata), qb::Value(item.primaryArray)};
    return qb::facade::pasteboardData(pair, kEditBinDropDataType);
}

std::optional<EditBinClipboardItem> editBinClipboardItemFromData(std::string_view data, std::string* error)
{
    qb::Array pair;
    std::string why;
    if (qb::facade::pasteboardArrayFromData(data, &pair, kEditBinDropDataType, &why) != 0)
        return refuse(error, why);
    // The length is settled before anything else, so that pair[0] and pair[1] exist for the checks
    // below.
    if (pair.size() < 2)
        return refuse(error, "Count wrong on pasteboard! Count: " + std::to_string(pair.size()) +
                                 " should have been 2. Either metaData or primaryArray were not encoded.");
    if (pair.size() > 2)
        return refuse(error, "Count wrong on pasteboard! Count: " + std::to_string(pair.size()) +
                                 " should have been 2. More than just metaData and primaryArray were encoded.");
    if (!pair[0].isData()) return refuse(error, "the copied clip settings are not data");
    const qb::Array* clips = pair[1].array();
    if (!clips) return refuse(error, "the copied clips are not an array");
    // Only the outer shape of each clip is checked; what its array holds is not looked at here. An
    // empty list of clips passes.
    if (!std::all_of(clips->begin(), clips->end(), [](const qb::Value& v) { return v.isArray(); }))
        return refuse(error, "a copied clip is not a serialized representation");
    return EditBinClipboardItem{*pair[0].data(), *clips};
}

std::optional<qb::Data> editBinSettingsData(const qb::Value& settings)
{
    const std::optional<std::string> xml = qb::valueToPlist(settings, qb::PlistFormat::Xml);
    if (!xml) return std::nullopt;
    return qb::Data(xml->begin(), xml->end());
}

std::optional<qb::Value> editBinSettings(const qb::Data& metadata, std::string* error)
{
    // Empty bytes are what an item without a codec clip carries, so they get a reason of their own
    // instead of a parser's message.
    if (metadata.empty()) return refuse(error, "no clip settings were copied");
    std::string why;
    std::optional<qb::Value> settings = qb::valueFromPlist(std::span<const std::uint8_t>(metadata), &why);
    if (!settings) return refuse(error, "the copied clip settings are not a property list: " + why);
    if (!settings->isDictionary()) return refuse(error, "the copied clip settings are not a dictionary");
    return settings;
}

unsigned playHeadAtSameTime(unsigned frame, unsigned r0, unsigned s0, unsigned r1, unsigned s1, unsigned frames)
{
    using Wide = unsigned __int128;
    Wide p = frame;
    // Frame 101 going from (1001, 30000) to (1001, 24000) is 80.8 on the new grid and becomes 81.
    // With `frames` at 81 the limit below then brings it to 80, the last frame.
    if ((r0 != r1 || s0 != s1) && s0 != 0 && r1 != 0) {
        // frame × (r0 / s0) × (s1 / r1), rounded half up, exactly: the product needs 96 bits.
        const Wide num = Wide(frame) * r0 * s1, den = Wide(s0) * r1;
        p = (2 * num + den) / (2 * den);
    }
    if (frames > 0 && p >= frames) p = frames - 1;
    // Without a frame count to bound it, a large ratio can pass 32 bits; the result then stops at
    // the highest unsigned value instead of wrapping.
    return unsigned(std::min<Wide>(p, ~0u));
}

}  // namespace qb::document
