/*
 * Gives a playlist entry that consists of a styled text, a back-plate colour and an optional name.
 * The text renderer measures the text wherever its size matters: to keep the centre in place when
 * the style changes, and twice in GetThumbnail, once to find the scale and once to centre the
 * scaled text. Setters that change what the thumbnail draws also invalidate it. The name is not
 * drawn; it is saved with the entry and takes precedence over the text as the caption.
 */
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"
#include "engine/media/QBMediaPlayerTextRenderer.h"

#include <algorithm>
#include <memory>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

namespace {
// NaN fails both comparisons and is refused with the values outside the range.
bool unit(double v) { return v >= 0.0 && v <= 1.0; }
}  // namespace

QBMediaPlayerPlayListEntryVisualTitle::QBMediaPlayerPlayListEntryVisualTitle()
{
    // An entry that the base could not set up stays as it is; Create then sees that it is not
    // valid and drops it.
    if (!valid_) return;
    // Frames per second are scale divided by rate: 30000 / 1001 is about 29.97, so the 300 frames
    // below last about 10 seconds.
    frameRate_ = 1001;
    frameScale_ = 30000;
    originalLength_ = 300;
    pointIn_ = 0.0;
    pointOut_ = 1.0;
    useImplicitAlphaForCompositing_ = true;
}

QBMediaPlayerPlayListEntryVisualTitle::QBMediaPlayerPlayListEntryVisualTitle(
    const QBMediaPlayerPlayListEntryVisualTitle& other)
    : QBMediaPlayerPlayListEntryVisualVariableLengthSource(other)
{
    CopyTitleFields(other);
}

QBMediaPlayerPlayListEntryVisualTitle& QBMediaPlayerPlayListEntryVisualTitle::operator=(
    const QBMediaPlayerPlayListEntryVisualTitle& other)
{
    if (this == &other) return *this;
    QBMediaPlayerPlayListEntryVisual::operator=(other);
    CopyTitleFields(other);
    return *this;
}

// The one list of fields that the copy constructor and the assignment share, so a new title field
// belongs here. Because titleName_ is not in it, a copy stays nameless and a target's name stays
// in place.
void QBMediaPlayerPlayListEntryVisualTitle::CopyTitleFields(const QBMediaPlayerPlayListEntryVisualTitle& o)
{
    titleString_ = o.titleString_;
    stringAttribute_ = o.stringAttribute_;
    std::copy(o.backplate_, o.backplate_ + 4, backplate_);
    renderExplicitColorBackplate = o.renderExplicitColorBackplate;
    frameSizeBaselineWidth_ = o.frameSizeBaselineWidth_;
    frameSizeBaselineHeight_ = o.frameSizeBaselineHeight_;
}

bool QBMediaPlayerPlayListEntryVisualTitle::operator==(const QBMediaPlayerPlayListEntryVisualTitle& o) const
{
    // This entry's valid_ is tested first, so an entry that is not valid does not even equal
    // itself. The back-plate colour counts also while renderExplicitColorBackplate is off.
    return valid_ && QBMediaPlayerPlayListEntryVisual::operator==(o) && titleString_ == o.titleString_ &&
           std::equal(backplate_, backplate_ + 4, o.backplate_) &&
           renderExplicitColorBackplate == o.renderExplicitColorBackplate &&
           frameSizeBaselineWidth_ == o.frameSizeBaselineWidth_ &&
           frameSizeBaselineHeight_ == o.frameSizeBaselineHeight_;
}

QBMediaPlayerPlayListEntryVisualTitle* QBMediaPlayerPlayListEntryVisualTitle::Create(
    const std::string& text, const QBMediaPlayerStringAttribute* attribute)
{
    // Only the style is required. An empty text is accepted and gives a title that shows its
    // back-plate alone.
    if (!attribute) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualTitle> e(new (std::nothrow) QBMediaPlayerPlayListEntryVisualTitle());
    if (!e || !e->IsValid()) return nullptr;
    e->titleString_ = text;
    e->stringAttribute_ = *attribute;
    return e.release();
}

unsigned QBMediaPlayerPlayListEntryVisualTitle::SetTitleString(const std::string& text)
{
    if (!valid_) return NotValid;
    // Text and invalidation change under one lock, so a thumbnail made under it sees the old or
    // the new string whole. InvalidateThumbnail runs with the lock held and therefore must not
    // take it again.
    std::lock_guard<std::mutex> g(thumbnailLock_);
    titleString_ = text;
    InvalidateThumbnail(true);
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisualTitle::GetTitleString(std::string* text)
{
    if (!valid_) return NotValid;
    if (!text) return BadArgument;
    *text = titleString_;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualTitle::SetStringAttribute(const QBMediaPlayerStringAttribute& attribute)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(thumbnailLock_);
    // The old style is asked whether the change calls for moving the origin; without that, the two
    // measurements are spared.
    const bool translate = stringAttribute_.DeltaRequiresOriginTranslation(attribute);
    unsigned oldW = 0, oldH = 0, newW = 0, newH = 0;
    bool measured = false;
    if (translate) {
        // Both boxes are measured for the same text while the old style is still stored. If either
        // measurement fails, the new style is set all the same and only the origin stays where it
        // was.
        QBMediaPlayerTextRenderer before(stringAttribute_), after(attribute);
        measured = before.ComputeBoundingBox(titleString_, &oldW, &oldH, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr) == Success &&
                   after.ComputeBoundingBox(titleString_, &newW, &newH, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr) == Success;
    }
    stringAttribute_ = attribute;
    InvalidateThumbnail(true);
    if (measured) {
        // Half the difference in size goes to the origin: a box growing from 200 to 300 wide gives
        // 100 - 150 = -50, which leaves the centre in place. Multiplying by 0.5 first makes the
        // subtraction one of doubles; unsigned values would wrap around here.
        originX_ += 0.5 * oldW - 0.5 * newW;
        originY_ += 0.5 * oldH - 0.5 * newH;
    }
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualTitle::GetStringAttribute(QBMediaPlayerStringAttribute* attribute)
{
    if (!valid_) return NotValid;
    if (!attribute) return BadArgument;
    *attribute = stringAttribute_;
    InvalidateThumbnail(true);
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualTitle::SetTitleName(const std::string& name)
{
    if (!valid_) return NotValid;
    // An empty name is refused, so a name can be replaced here but not removed. An empty
    // titleName_ is what makes Caption fall back to the text.
    if (name.empty()) return BadArgument;
    std::lock_guard<std::mutex> g(thumbnailLock_);
    // The thumbnail stays valid, as the name is not drawn in it.
    titleName_ = name;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisualTitle::GetTitleName(std::string* name)
{
    if (!valid_) return NotValid;
    if (!name) return BadArgument;
    *name = titleName_;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryVisualTitle::SetExplicitColorBackplateColor(double r, double g, double b, double a)
{
    if (!valid_) return NotValid;
    // Checked before the first write, so a refused colour leaves the old one whole. A colour set
    // while renderExplicitColorBackplate is off is kept, but the thumbnail fills with black until
    // the flag is on.
    if (!unit(r) || !unit(g) || !unit(b) || !unit(a)) return BadArgument;
    std::lock_guard<std::mutex> lock(thumbnailLock_);
    backplate_[0] = r;
    backplate_[1] = g;
    backplate_[2] = b;
    backplate_[3] = a;
    InvalidateThumbnail(true);
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisualTitle::GetExplicitColorBackplateColor(double* r, double* g, double* b,
                                                                              double* a)
{
    if (!valid_) return NotValid;
    if (!r || !g || !b || !a) return BadArgument;
    *r = backplate_[0];
    *g = backplate_[1];
    *b = backplate_[2];
    *a = backplate_[3];
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisualTitle::SetFrameSizeBaselines(unsigned width, unsigned height)
{
    if (!valid_) return NotValid;
    // GetThumbnail does not use the baselines, so nothing is invalidated. Zero is accepted and is
    // also the starting value.
    frameSizeBaselineWidth_ = width;
    frameSizeBaselineHeight_ = height;
    return Success;
}
unsigned QBMediaPlayerPlayListEntryVisualTitle::GetFrameSizeBaselines(unsigned* width, unsigned* height)
{
    if (!valid_) return NotValid;
    if (!width || !height) return BadArgument;
    *width = frameSizeBaselineWidth_;
    *height = frameSizeBaselineHeight_;
    return Success;
}

std::string QBMediaPlayerPlayListEntryVisualTitle::Caption() const
{
    // Takes no lock itself, so a caller that competes with the setters has to hold thumbnailLock_,
    // as GetEntryVisualizationAsset does.
    if (!titleName_.empty()) return titleName_;
    // Only line breaks and spaces are skipped; a tab counts as text. For "\n  Hello\nWorld" start
    // is 3 and end is 8, which gives the five letters of "Hello". A text of blanks alone gives an
    // empty caption.
    const auto start = titleString_.find_first_not_of("\n ");
    if (start == std::string::npos) return {};
    const auto end = titleString_.find('\n', start);
    return titleString_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

unsigned QBMediaPlayerPlayListEntryVisualTitle::GetThumbnail(unsigned width, unsigned height,
                                                             QBMediaPlayerEnums::ColorSpace cs,
                                                             QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels,
                                                             QBMediaPlayerImage* image, bool lock)
{
    if (!valid_) return NotValid;
    if (!image) return BadArgument;
    // With lock false the caller must hold thumbnailLock_ for the whole call, since text and style
    // are read up to the final Render.
    std::unique_lock<std::mutex> g(thumbnailLock_, std::defer_lock);
    if (lock) g.lock();
    QBMediaPlayerTextRenderer renderer(stringAttribute_);
    unsigned W = 0, H = 0;
    // The size at the unscaled style is the base for the factor below. Measuring comes before
    // Alloc, so a text that cannot be measured leaves the image untouched.
    if (unsigned s = renderer.ComputeBoundingBox(titleString_, &W, &H, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr))
        return s;
    if (unsigned s = image->Alloc(width, height, cs, bd, alphaChannels)) return s;
    const unsigned fill = renderExplicitColorBackplate
                              ? image->FillWithNormalizedRGB(backplate_[0], backplate_[1], backplate_[2], backplate_[3])
                              : image->FillWithBlack();
    if (fill) return fill;
    // An empty box (no text, or nothing that draws) leaves the back-plate alone rather than
    // dividing by it.
    if (W == 0 || H == 0) return Success;
    // Fits the text into three quarters of the frame both ways, with the tighter side deciding. A
    // box of 800 x 100 in a thumbnail of 160 x 90 gives min(67.5 / 100, 120 / 800) = 0.15, so the
    // text becomes about 120 x 15. A small text is enlarged by the same rule.
    const double factor = std::min(height * 0.75 / H, width * 0.75 / W);
    renderer.SetStringAttribute(stringAttribute_.AtScalingFactor(factor));
    unsigned w = 0, h = 0;
    int v = 0;
    // Measured again with the scaled style, since centring needs the size the text has now. The
    // signed v is a vertical offset that is added to y.
    if (unsigned s = renderer.ComputeBoundingBox(titleString_, nullptr, nullptr, &w, &h, nullptr, &v, nullptr,
                                                 nullptr))
        return s;
    // The widening to a signed type comes before the subtraction: a text 170 wide in a frame of
    // 160 starts at -5, where unsigned values would wrap to a huge position.
    const long long x = (static_cast<long long>(width) - w) / 2;
    const long long y = v + (static_cast<long long>(height) - h) / 2;
    return renderer.Render(titleString_, image, double(x), double(y));
}

unsigned QBMediaPlayerPlayListEntryVisualTitle::GetEntryVisualizationAsset(
    unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
    unsigned alphaChannels, bool withThumbnail, QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    // The base answers an entry that is not valid, or no asset, before anything is filled.
    if (unsigned s = QBMediaPlayerPlayListEntryVisual::GetEntryVisualizationAsset(width, height, cs, bd,
                                                                                 alphaChannels, withThumbnail, asset))
        return s;
    asset->kind = TypeTitle;
    {
        // The lock covers the caption only and is released before the thumbnail is handed out.
        std::lock_guard<std::mutex> g(thumbnailLock_);
        asset->caption = Caption();
    }
    asset->notAPlaceholder = true;
    return HandOutThumbnail(width, height, cs, bd, alphaChannels, withThumbnail, asset);
}

unsigned QBMediaPlayerPlayListEntryVisualTitle::Serialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    // Child 1 holds the base part and 1025 to 1034 the title's own values. Deserialize finds
    // values by these numbers, so giving one a new meaning would misread nodes written earlier.
    w.Child(1, [this](Node* c) { return VisualSerialize(c); });
    w.String(1025, titleString_);
    w.Child(1026, [this](Node* c) { return stringAttribute_.Serialize(c); });
    w.String(1027, titleName_);
    for (unsigned i = 0; i < 4; ++i) w.Double(1028 + i, backplate_[i]);
    w.Bool(1032, renderExplicitColorBackplate);
    w.UInt32(1033, frameSizeBaselineWidth_);
    w.UInt32(1034, frameSizeBaselineHeight_);
    return w.Commit(node, kClassName);
}

unsigned QBMediaPlayerPlayListEntryVisualTitle::Deserialize(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    QBMediaPlayerNodeReader r(node);
    // The base part is read into this entry itself, while the title's values go into locals first.
    bool ok = r.Ok() && r.Check(r.Has(1) && SelectiveDeserialize(this, r.Find(1)) == Success && valid_);
    std::string text, name;
    QBMediaPlayerStringAttribute attribute;
    double plate[4];
    bool render = false;
    unsigned bw = 0, bh = 0;
    ok = ok && r.String(1025, &text) &&
         r.Check(r.Has(1026) && attribute.Deserialize(r.Find(1026)) == Success) && r.String(1027, &name);
    for (unsigned i = 0; ok && i < 4; ++i) ok = r.Fraction(1028 + i, &plate[i]);
    ok = ok && r.Bool(1032, &render) && r.OptUInt32(1033, &bw) && r.OptUInt32(1034, &bh);
    // The title's fields change together, and only after each value was read, so a bad node does
    // not leave a new text with an old style.
    if (ok) {
        titleString_ = text;
        stringAttribute_ = attribute;
        titleName_ = name;
        std::copy(plate, plate + 4, backplate_);
        renderExplicitColorBackplate = render;
        frameSizeBaselineWidth_ = bw;
        frameSizeBaselineHeight_ = bh;
    }
    // Unreadable content shows in valid_ alone; the status is still Success.
    valid_ = ok;
    return Success;
}
