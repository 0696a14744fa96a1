#pragma once
// The two things the template list reads from a template package: the description dictionary
// of its main file and its thumbnail picture. Packages come from downloads, so both readers
// are bounded: a main file too large or nested too deep reads as no description, and a
// thumbnail too large to decode reads as no picture.

#include "libs/common/Value.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qb {

inline constexpr std::size_t kTemplateMainFileMaxBytes = 16u << 20;
inline constexpr int kTemplateMainFileMaxDepth = 64;
// Decoded thumbnail size limit, in megabytes of pixels.
inline constexpr int kTemplateThumbnailAllocationLimitMB = 64;
// Templates are written with thumbnails of 370 x 208; larger pictures are scaled into this box
// while they decode, so that the list keeps small pictures whatever a package holds.
inline constexpr int kTemplateThumbnailMaxSide = 512;
// Larger thumbnail files are not read at all.
inline constexpr qint64 kTemplateThumbnailMaxFileBytes = qint64{2} << 20;

// The main file read permissively: comments and text after the first value are accepted.
// The object under "TemplateDescription", or nothing when the text is too large, too deep,
// not JSON, or has no such object.
std::optional<Dictionary> readTemplateDescription(std::string_view text);

// A null image for anything that is not a picture or would decode beyond the limit; a picture
// larger than kTemplateThumbnailMaxSide on a side comes scaled to fit it.
QImage readTemplateThumbnail(const QByteArray& bytes);

}  // namespace qb
