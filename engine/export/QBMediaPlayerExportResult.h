#pragma once
// What an export's finish notice carries when it did not make the movie: the engine's statuses
// 30 to 32, which the exporter hands on unchanged from its target. A write that meets a full
// volume ends the export as DiskFull, so that the application can say so and where.
#include <cerrno>

namespace QBMediaPlayerExportResult {

inline constexpr unsigned Failed = 30;     // the movie could not be made
inline constexpr unsigned Cancelled = 31;  // ended by the user, no movie
inline constexpr unsigned DiskFull = 32;   // the volume had no room for the next write

// Errors of a write that mean the volume (or the file size the volume allows) is used up.
inline bool IsNoRoomError(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

}  // namespace QBMediaPlayerExportResult
