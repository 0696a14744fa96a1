/*
 * Gives a playlist entry whose picture is one colour, held as four doubles for red, green, blue
 * and alpha. Create and SetColor are the entrances that check each component, while Deserialize
 * reads all four into locals and takes them over together. GetThumbnail paints straight from the
 * stored colour, so it needs no file and no decoding. Serialize and Deserialize share one set of
 * node numbers and have to change together.
 */
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"

#include <memory>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

namespace {
// Both comparisons are false for NaN, so a NaN component is refused like one outside the range,
// while 0.0 and 1.0 themselves pass.
bool unit(double v) { return v >= 0.0 && v <= 1.0; }
}  // namespace

QBMediaPlayerPlayListEntryVisualSolidColor::QBMediaPlayerPlayListEntryVisualSolidColor(
    const QBMediaPlayerPlayListEntryVisualSolidColor& other)
    : QBMediaPlayerPlayListEntryVisualVariableLengthSource(other),
      systemOwnedPlaceholder(other.systemOwnedPlaceholder)
{
    std::copy(other.color_, other.color_ + 4, color_);
}

QBMediaPlayerPlayListEntryVisualSolidColor& QBMediaPlayerPlayListEntryVisualSolidColor::operator=(
    const QBMediaPlayerPlayListEntryVisualSolidColor& other)
{
    if (this == &other) return *this;
    // Inherited state goes first, then the two fields this class adds. A new field has to be added
    // here, in the copy constructor and in operator==.
    QBMediaPlayerPlayListEntryVisual::operator=(other);
    std::copy(other.color_, other.color_ + 4, color_);
    systemOwnedPlaceholder = other.systemOwnedPlaceholder;
    return *this;
}

bool QBMediaPlayerPlayListEntryVisualSolidColor::operator==(const QBMediaPlayerPlayListEntryVisualSolidColor& o) const
{
    // The components are compared exactly, without a tolerance, so 0.5 and 0.5000001 make two
    // entries different.
    return QBMediaPlayerPlayListEntryVisual::operator==(o) && std::equal(color_, color_ + 4, o.color_) &&
           systemOwnedPlaceholder == o.systemOwnedPlaceholder;
}

QBMediaPlayerPlayListEntryVisualSolidColor* QBMediaPlayerPlayListEntryVisualSolidColor::Create(
    double red, double green, double blue, double alpha, unsigned frames, unsigned rate, unsigned scale)
{
    if (!unit(red) || !unit(green) || !unit(blue) || !unit(alpha)) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> e(new (std::nothrow)
                                                                      QBMediaPlayerPlayListEntryVisualSolidColor());
    // Null also answers a failed allocation or an entry the base left not valid. On success the
    // caller owns the pointer.
    if (!e || !e->IsValid()) return nullptr;
    e->color_[0] = red;
    e->color_[1] = green;
    e->color_[2] = blue;
    e->color_[3] = alpha;
    // Alpha serves twice, as the fourth component and as the entry's opacity. SetColor keeps the
    // two equal in the same way.
    e->opacity_ = alpha;
    e->pointIn_ = 0.0;
    e->pointOut_ = 1.0;
    // Unlike the colour, the length, rate and scale are stored as given, so the caller has to pass
    // usable values.
    e->originalLength_ = frames;
    e->frameRate_ = rate;
    e->frameScale_ = scale;
    return e.release();
}

unsigned QBMediaPlayerPlayListEntryVisualSolidColor::SetColor(double red, double green, double blue, double alpha)
{
    if (!valid_) return NotValid;
    // All four are checked before the first is written, so a refused call changes neither colour
    // nor opacity and keeps the thumbnail.
    if (!unit(red) || !unit(green) || !unit(blue) || !unit(alpha)) return BadArgument;
    color_[0] = red;
    color_[1] = green;
    color_[2] = blue;
    color_[3] = alpha;
    opacity_ = alpha;
    InvalidateThumbnail(true);
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualSolidColor::GetColor(double* red, double* green, double* blue, double* alpha)
{
    if (!valid_) return NotValid;
    if (!red || !green || !blue || !alpha) return BadArgument;
    *red = color_[0];
    *green = color_[1];
    *blue = color_[2];
    *alpha = color_[3];
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualSolidColor::GetThumbnail(unsigned width, unsigned height,
                                                                  QBMediaPlayerEnums::ColorSpace cs,
                                                                  QBMediaPlayerEnums::BitDepth bd,
                                                                  unsigned alphaChannels, QBMediaPlayerImage* image,
                                                                  bool lock)
{
    if (!valid_) return NotValid;
    if (!image) return BadArgument;
    // A caller that already holds thumbnailLock_ must pass false, since a std::mutex must not be
    // locked twice by one thread.
    std::unique_lock<std::mutex> g(thumbnailLock_, std::defer_lock);
    if (lock) g.lock();
    if (unsigned s = image->Alloc(width, height, cs, bd, alphaChannels)) return s;
    return image->FillWithNormalizedRGB(color_[0], color_[1], color_[2], color_[3]);
}

unsigned QBMediaPlayerPlayListEntryVisualSolidColor::GetEntryVisualizationAsset(
    unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
    unsigned alphaChannels, bool withThumbnail, QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    // The base answers an entry that is not valid, or no asset, before anything is filled.
    if (unsigned s = QBMediaPlayerPlayListEntryVisual::GetEntryVisualizationAsset(width, height, cs, bd,
                                                                                 alphaChannels, withThumbnail, asset))
        return s;
    asset->kind = TypeSolidColor;
    // A colour has no text to show, so whatever caption the asset held before is emptied.
    asset->caption.clear();
    asset->numberOfStreams = 1;
    asset->notAPlaceholder = !systemOwnedPlaceholder;
    return HandOutThumbnail(width, height, cs, bd, alphaChannels, withThumbnail, asset);
}

unsigned QBMediaPlayerPlayListEntryVisualSolidColor::Serialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    w.Child(1, [this](Node* c) { return VisualSerialize(c); });
    // Numbers 1025 to 1028 hold red, green, blue and alpha in that order, next to the base part in
    // child 1.
    for (unsigned i = 0; i < 4; ++i) w.Double(1025 + i, color_[i]);
    w.Bool(1029, systemOwnedPlaceholder);
    return w.Commit(node, kClassName);
}

unsigned QBMediaPlayerPlayListEntryVisualSolidColor::Deserialize(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    QBMediaPlayerNodeReader r(node);
    // Status and valid_ are both tested because Success alone does not prove that an entry was
    // read: this method, too, answers Success for unreadable content.
    bool ok = r.Ok() && r.Check(r.Has(1) && SelectiveDeserialize(this, r.Find(1)) == Success && valid_);
    double c[4];
    bool placeholder = false;
    // The loop stops at the first bad component and may leave the rest of c unset, which is why c
    // is copied only when ok holds.
    for (unsigned i = 0; ok && i < 4; ++i) ok = r.Fraction(1025 + i, &c[i]);
    ok = ok && r.Bool(1029, &placeholder);
    if (ok) {
        std::copy(c, c + 4, color_);
        systemOwnedPlaceholder = placeholder;
    }
    // Bad content is reported through valid_ and not through the status, so callers have to look
    // at both.
    valid_ = ok;
    return Success;
}
