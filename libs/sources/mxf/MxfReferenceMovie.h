#pragma once
// A card clip's movie as QuickTime movie data: one 'moov' atom whose video track and sound
// tracks refer into the MXF files through alias data references (one per file, each with its
// own sample description) and chunk offsets that are the units' absolute file offsets. No
// essence is copied. The import flow keeps these bytes and later hands them back to a source,
// which reads them into the same movie.
//
// The alias records carry the absolute path (the record's extra of type 2) and no volume or
// relative levels: the MXF files stay where the card was read.

#include <cstdint>
#include <optional>
#include <string>

#include "libs/common/Value.h"
#include "libs/sources/mxf/MxfCardSource.h"

namespace qb::sources {

// `videoDescription`: the 86-byte image description with its extensions, as the source sends
// it.
qb::Data writeMxfReferenceMovie(const MxfCardMovie& movie, const qb::Data& videoDescription);

// The movie back from such data; nothing (with the reason in `error`) when the data is not a
// whole movie of this form.
std::optional<MxfCardMovie> readMxfReferenceMovie(const qb::Data& data, std::string* error);

}  // namespace qb::sources
