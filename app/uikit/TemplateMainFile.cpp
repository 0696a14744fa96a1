/*
 * Reads a package's description and thumbnail from bytes already in memory, within fixed limits.
 * The description goes through the permissive JSON reader and is then picked out of the root
 * value. The thumbnail is checked by its header size first, and only then decoded and fitted into
 * the box.
 */
#include "app/uikit/TemplateMainFile.h"

#include <QBuffer>
#include <QImageReader>

#include "libs/common/ValueJson.h"

namespace qb {

std::optional<Dictionary> readTemplateDescription(std::string_view text)
{
    const auto root = valueFromPermissiveJson(text, {kTemplateMainFileMaxBytes, kTemplateMainFileMaxDepth});
    if (!root) return std::nullopt;
    const Value* description = root->find("TemplateDescription");
    if (!description || !description->isDictionary()) return std::nullopt;
    return *description->dictionary();
}

QImage readTemplateThumbnail(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kTemplateThumbnailAllocationLimitMB);
    // The size is counted at four bytes a pixel, in 64 bits to avoid overflow: 4096 x 4096 is
    // exactly 64 MB and passes, 5000 x 4000 does not.
    const QSize size = reader.size();
    // Refuse before decoding when the header already says it is too large.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 >
                              qint64(kTemplateThumbnailAllocationLimitMB) * 1024 * 1024)
        return {};
    const QSize box(kTemplateThumbnailMaxSide, kTemplateThumbnailMaxSide);
    // The JPEG reader scales while decoding; others decode whole within the limit, then scale.
    if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Catches pictures whose size the reader could not tell before decoding.
    if (!image.isNull() && (image.width() > box.width() || image.height() > box.height()))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

}  // namespace qb
