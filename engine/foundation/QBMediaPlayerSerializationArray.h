#pragma once
// The nested-array form of a serialization tree: the form that project files, templates, the
// pasteboard and the undo history store. Each level is a flat array: an optional header
// (1, class name, 2, version), the kind code, then the value; children are nested arrays.
// The JSON text is that same array written by the common JSON adapter.

#include "libs/common/Value.h"

#include <optional>
#include <string>
#include <string_view>

class QBMediaPlayerSerializationObject;

// Arrays nest at most this deep; deeper input is refused with status 2 and deeper trees are
// not written, so neither direction recurses without bound.
inline constexpr unsigned kSerializationMaxDepth = 128;

// The node's nested array; empty (no value) when the node or a child is empty or null, a kind
// is unknown, a double is not finite, a numeric key would not survive the 32-bit key form, or
// nesting is too deep.
std::optional<qb::Array> SerializationObjectToNSArray(const QBMediaPlayerSerializationObject* node);
// Fills `node` from an array and answers a status: 2 for malformed arrays (wrong element types,
// numbers out of their kind's range or not finite, unknown kinds, nesting too deep), 5 for a
// repeated map key, 6 without memory. On failure the node is left empty.
unsigned NSArrayToSerializationObject(const qb::Array* array, QBMediaPlayerSerializationObject* node);

std::optional<std::string> SerializationObjectToJson(const QBMediaPlayerSerializationObject* node,
                                                     bool pretty = false);
// 2 for text that is not JSON or not a JSON array; otherwise as NSArrayToSerializationObject.
unsigned JsonToSerializationObject(std::string_view json, QBMediaPlayerSerializationObject* node);
