#pragma once
// The pasteboard array: storyboard objects as they travel on the clipboard and in drags. Each
// element is the nested-array form of one serialized clipboard representation (entry,
// transition or codec metadata). On the clipboard the array is a binary property list holding a
// dictionary with the array under the type's name, as MIME data of "application/x-" plus that
// name; the edit bin's drop object travels the same way under its own name.
//
// Data from other programs is read defensively: too large, not a binary property list, no array
// under the key, or a container too wide is refused whole with 2; elements of unknown classes, and elements
// no representation can be made of, are skipped by every reader.

#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "libs/common/Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QBMediaPlayerClipboardRepresentationCollection;

namespace qb::facade {

inline constexpr const char* kPasteboardArrayType = "QBMediaPlayerPasteboardArray";
inline constexpr const char* kPasteboardArrayMimeType = "application/x-QBMediaPlayerPasteboardArray";
inline constexpr const char* kEditBinDropObjectType = "com.zorvi.ZorviQuorbeamStudioEditBinDropObject";
inline constexpr const char* kEditBinDropObjectMimeType = "application/x-com.zorvi.ZorviQuorbeamStudioEditBinDropObject";

// Bounds on what is read from other programs, checked on the bytes before parsing: the size, and
// the members of any one array or dictionary (the reader slows down with the square of a wide
// container's shared members). Only the binary form, which is what we write, is read.
inline constexpr std::size_t kMaxPasteboardBytes = 16u << 20;
inline constexpr std::size_t kMaxPasteboardContainer = 10000;

// The clipboard data for `array` under `key`; nothing when it cannot be written.
std::optional<std::string> pasteboardData(const qb::Array& array, std::string_view key = kPasteboardArrayType);
// The array under `key` in clipboard data: 0, or 2 with the reason in `error`.
int pasteboardArrayFromData(std::string_view data, qb::Array* array, std::string_view key = kPasteboardArrayType,
                            std::string* error = nullptr);

// The representations of the usable elements, in order; answers how many elements were skipped.
unsigned clipboardCollectionFromPasteboardArray(const qb::Array& array,
                                                QBMediaPlayerClipboardRepresentationCollection* collection);

// One drop description per usable element, counted at the playlist's rate and scale.
std::vector<QBMediaPlayerPlayListUIControlStoryboardOpenGL::DropData> dropDataFromPasteboardArray(
    const qb::Array& array, unsigned rate, unsigned scale);

}  // namespace qb::facade
