#pragma once
// The edit bin's clipboard item: the settings of the clip being edited and the copied clips, as
// they travel between projects and programs. Data from the clipboard is read defensively: any
// other shape is refused whole, with a reason that names what was wrong.

#include "libs/common/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::document {

inline constexpr const char* kEditBinDropDataType = "com.zorvi.editbinindexset";
inline constexpr const char* kEditBinDropDataMimeType = "application/x-com.zorvi.editbinindexset";

struct EditBinClipboardItem {
    // An XML property list of the clip settings ({"MainEye", "LeftEye", "RightEye"}); empty when
    // no codec clip was copied.
    qb::Data metadata;
    // One element per copied clip, in row order: the nested-array form of its serialized
    // clipboard representation.
    qb::Array primaryArray;
};

// The clipboard bytes of the item; nothing when it cannot be written.
std::optional<std::string> editBinClipboardData(const EditBinClipboardItem& item);

// The item in clipboard bytes. Refused (nothing, the reason in `error`): bytes the pasteboard
// reader refuses, a pair of any other length, settings that are not data, clips that are not an
// array of arrays.
std::optional<EditBinClipboardItem> editBinClipboardItemFromData(std::string_view data, std::string* error = nullptr);

// The settings as the XML property list the item carries; nothing when they cannot be written.
std::optional<qb::Data> editBinSettingsData(const qb::Value& settings);
// The settings back from the item: a dictionary, or nothing for empty, unreadable or other data.
std::optional<qb::Value> editBinSettings(const qb::Data& metadata, std::string* error = nullptr);

// The play head of a storyboard re-timed from rate/scale (r0, s0) to (r1, s1) at the same time,
// rounded to the nearest frame (not converted when the grid is the same or s0 or r1 is 0), then
// kept below `frames` when that is not 0.
unsigned playHeadAtSameTime(unsigned frame, unsigned r0, unsigned s0, unsigned r1, unsigned s1, unsigned frames);

}  // namespace qb::document
