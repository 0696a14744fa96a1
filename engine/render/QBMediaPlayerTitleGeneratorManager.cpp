/*
 * Makes the pictures of titles, one per eye, for the nodes of a record (GetImagesSync) and for
 * queued requests (Generate). Both go through MakeTitleImage, which first tries to cut the picture
 * from a title drawn ahead by PrepareTitles and otherwise draws the text, either as a whole frame
 * or as just the box around its ink. Text is drawn at full resolution and reduced afterwards.
 * Locks nest in one order: generationMutex_, then textMutex_, then cacheMutex_ or scratchMutex_,
 * which are not held together; a new method must keep to it.
 */
#include "engine/render/QBMediaPlayerTitleGeneratorManager.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntry.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/render/QBMediaPlayerSolidColorGeneratorManager.h"
#include "engine/media/QBMediaPlayerTextRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace QBMediaPlayerStatus;

namespace {

// Cache keys: resolution code x 65536 + 2.
QBMediaPlayerEnums::ImageTypes cacheKey(unsigned code) { return QBMediaPlayerEnums::ImageTypes(code * 65536 + 2); }

// Truncated toward zero to whole pixels; false for a position that is not a usable number.
bool wholePixels(double v, int* out)
{
    // Rejects NaN and infinities, and sizes from 2^30 up, so the value and its negation fit an
    // int. 12.9 gives 12 and -3.7 gives -3.
    if (!std::isfinite(v) || std::fabs(v) >= 1073741824.0) return false;
    *out = int(std::trunc(v));
    return true;
}

}  // namespace

QBMediaPlayerTitleGeneratorManager::QBMediaPlayerTitleGeneratorManager(QBMediaPlayerRendererVisual* renderer)
    : QBMediaPlayerRequestStage<Request>(renderer)
{
}

QBMediaPlayerTitleGeneratorManager::~QBMediaPlayerTitleGeneratorManager()
{
    // The asynchronous road stops first, because Generate uses the cache and the scratch image
    // given back below.
    ShutDownAsync(true);
    ClearTitles();
    if (scratch_ && renderer_) renderer_->ReleaseImage(scratch_);
}

// Empties a set and returns its images to the renderer. The callers in this file that pass a
// cached set hold cacheMutex_, so nobody is cutting from it meanwhile.
void QBMediaPlayerTitleGeneratorManager::GiveBack(QBMediaPlayerImageSet* set)
{
    for (const auto& [type, image] : set->GetImages()) {
        // Pool images go back at an ordinary size so the pool does not keep title-sized blocks.
        QBMediaPlayerEnums::ColorSpace cs{};
        QBMediaPlayerEnums::BitDepth bd{};
        unsigned ac = 0;
        // The resize needs all three properties; if one cannot be read the image goes back at the
        // size it has.
        if (!image->GetColorSpace(&cs) && !image->GetBitDepth(&bd) && !image->GetNumAC(&ac))
            image->AllocToDefinitiveProperties(960, 540, cs, bd, ac);
        renderer_->ReleaseImage(image);
    }
    // Cleared after the walk, since the loop runs over the set's own images.
    set->Clear();
}

// Keeps one text renderer for the attribute used last and drops it when a different attribute
// comes. It returns the slot, not the object, so that MakeTitleImage builds a renderer only when
// the cache has no picture. Callers hold textMutex_ for as long as they use the slot.
std::unique_ptr<QBMediaPlayerTextRenderer>* QBMediaPlayerTitleGeneratorManager::TextRendererFor(
    const QBMediaPlayerStringAttribute& attribute)
{
    if (text_ && !(textAttribute_ == attribute)) text_.reset();
    textAttribute_ = attribute;
    return &text_;
}

// Cuts a w by h frame out of a prerendered title, with x, y and e already in pixels of resolution
// r. Any status but Success makes MakeTitleImage draw the title instead, so a miss is not an
// error.
unsigned QBMediaPlayerTitleGeneratorManager::CutFromCache(const std::string& titleGUID, int x, int y, int e,
                                                          unsigned w, unsigned h, QBMediaPlayerEnums::Resolution r,
                                                          QBMediaPlayerImage* out)
{
    std::lock_guard<std::mutex> g(cacheMutex_);
    const auto it = cache_.find(titleGUID);
    if (it == cache_.end()) return QueueEmpty;
    QBMediaPlayerImage* cached = nullptr;
    // PrepareTitles stores full, half and quarter resolution; an eighth is not found here and is
    // drawn.
    if (it->second->GetImage(cacheKey(r), &cached) != Success) return QueueEmpty;
    // The frame's rectangle as seen from the cached title's corner, which lies at column x - e and
    // row y of the frame; last row and column are included. For a 960x540 frame with x 100, y 50
    // and e 4: top -50, left -96, bottom 489, right 863, which is again 960 by 540.
    const long long top = -static_cast<long long>(y), left = static_cast<long long>(e) - x;
    const long long bottom = static_cast<long long>(h) - y - 1, right = static_cast<long long>(w) + e - x - 1;
    // Computed in 64 bits, so this check comes before the narrowing to int and sees the true
    // values.
    if (top < INT32_MIN || bottom > INT32_MAX || left < INT32_MIN || right > INT32_MAX) return BadArgument;
    return cached->GetSubImage(int(top), int(left), int(bottom), int(right), out);
}

// Decides whether a picture smaller than the frame will do: only for implicit alpha, 8-bit BGRA
// and a scale of 1 both ways. Other titles get a whole-frame picture.
bool QBMediaPlayerTitleGeneratorManager::TextBoxOnly(bool implicitAlpha, QBMediaPlayerEnums::ColorSpace cs,
                                                     QBMediaPlayerEnums::BitDepth bd, double scaleX, double scaleY)
{
    // Allows for rounding in a scale of 1. NaN fails both comparisons and so counts as scaled.
    auto unit = [](double v) { return v > 0.999999999 && v < 1.000000001; };
    return implicitAlpha && cs == QBMediaPlayerEnums::ColorSpaceBGRA && bd == QBMediaPlayerEnums::BitDepth8 &&
           unit(scaleX) && unit(scaleY);
}

// Draws or cuts one eye's picture into out. x, y and eye are in full-resolution pixels, and a
// positive eye moves the text left, so the right eye is made with the negated value. The caller
// holds the lock that guards the textRenderer slot. On failure out may be partly changed, and
// releasing it is up to the caller.
unsigned QBMediaPlayerTitleGeneratorManager::MakeTitleImage(const std::string& text,
                                                            const QBMediaPlayerStringAttribute& attribute,
                                                            const std::string& titleGUID, double x, double y,
                                                            double eye, unsigned frameWidth, unsigned frameHeight,
                                                            QBMediaPlayerEnums::Resolution r,
                                                            QBMediaPlayerEnums::ColorSpace cs,
                                                            QBMediaPlayerEnums::BitDepth bd,
                                                            std::unique_ptr<QBMediaPlayerTextRenderer>* textRenderer,
                                                            bool textBoxOnly, QBMediaPlayerImage* out)
{
    if (!out || !textRenderer) return BadArgument;
    unsigned w = 0, h = 0;
    if (!QBMediaPlayerSolidColorGeneratorManager::SizeAtResolution(frameWidth, frameHeight, r, &w, &h)) return BadArgument;
    if (w < 2 || h < 2) return BadArgument;
    int xi = 0, yi = 0, ei = 0;
    if (!wholePixels(x, &xi) || !wholePixels(y, &yi) || !wholePixels(eye, &ei)) return BadArgument;
    // The cache holds reduced pictures, so positions are reduced as well: x 101.7 becomes 101 and
    // at half resolution 50.
    const unsigned shift = unsigned(r) - 1;
    if (CutFromCache(titleGUID, xi >> shift, yi >> shift, ei >> shift, w, h, r, out) == Success) return Success;

    if (!*textRenderer) {
        // The attribute is taken at full resolution whatever r is, because the text is drawn full
        // size and reduced later.
        textRenderer->reset(new (std::nothrow) QBMediaPlayerTextRenderer(attribute.AtRes(QBMediaPlayerEnums::ResolutionFull)));
        if (!*textRenderer) return OutOfMemory;
    }
    int ox = 0, oy = 0;
    // Only the pen offsets are wanted. PrepareTitles draws with the same offsets, so at full
    // resolution a drawn title lands where one cut from the cache does.
    if (unsigned s = (*textRenderer)->ComputeBoundingBox(text, nullptr, nullptr, nullptr, nullptr, &ox, &oy, nullptr,
                                                         nullptr))
        return s;
    const unsigned ac = QBMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(cs);
    // Whole pixels throughout: the renderer draws on pixel boundaries only.
    const double penX = double(xi) + ox - ei, penY = double(oy) + yi;
    // DrawTextBox takes its pen as int; a pen outside that range goes to the whole-frame road
    // below, which passes doubles.
    const bool penFits = penX >= INT32_MIN && penX <= INT32_MAX && penY >= INT32_MIN && penY <= INT32_MAX;
    if (textBoxOnly && penFits)
        return DrawTextBox(text, int(penX), int(penY), w, h, r, cs, bd, ac, textRenderer->get(), out);
    // At full resolution nothing has to be reduced, so the text goes straight into out without the
    // scratch image.
    if (r == QBMediaPlayerEnums::ResolutionFull) {
        if (unsigned s = out->Alloc(w, h, cs, bd, ac)) return s;
        out->FillWithBlack();
        return (*textRenderer)->Render(text, out, penX, penY);
    }
    // Held until the reduced copy is made, as the scratch image is shared and another title would
    // draw over it.
    std::lock_guard<std::mutex> g(scratchMutex_);
    // Borrowed at first use and kept until the destructor, which returns it.
    if (!scratch_)
        if (unsigned s = renderer_->AcquireAvailableImage(&scratch_)) return s;
    // Allocated for each title, since the last one may have left another size or format.
    if (unsigned s = scratch_->Alloc(frameWidth, frameHeight, cs, bd, ac)) return s;
    scratch_->FillWithBlack();
    if (unsigned s = (*textRenderer)->Render(text, scratch_, penX, penY)) return s;
    return out->CopyAtResolution(scratch_, r);
}

// Draws only the part of the frame that the text's ink covers and records in out where that part
// belongs. The pen is in full-resolution frame pixels, the recorded offset in pixels of resolution
// r. The result must match, pixel for pixel, the same area of a whole-frame title.
unsigned QBMediaPlayerTitleGeneratorManager::DrawTextBox(const std::string& text, int penX, int penY, unsigned w,
                                                         unsigned h, QBMediaPlayerEnums::Resolution r,
                                                         QBMediaPlayerEnums::ColorSpace cs,
                                                         QBMediaPlayerEnums::BitDepth bd, unsigned ac,
                                                         QBMediaPlayerTextRenderer* textRenderer,
                                                         QBMediaPlayerImage* out)
{
    int inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;
    if (unsigned s = textRenderer->InkBounds(text, penX, penY, &inkLeft, &inkTop, &inkRight, &inkBottom)) return s;
    // The box in the frame's pixels at resolution r (a lower resolution keeps every 2^shift-th
    // full-resolution pixel). Its columns start and end on groups of four from the frame's left
    // edge, or at the frame's right edge: the compositor blends four pixels at a time in fixed
    // point and the rest in floating point, and each pixel must fall in the same kind of group
    // as it does in a whole-frame title.
    const unsigned shift = unsigned(r) - 1;
    // Start edges round down and end edges round up, so that reducing never trims ink; negative
    // positions, left of or above the frame, count as 0.
    auto down = [&](int v) { return static_cast<long long>(std::max(v, 0)) >> shift; };
    auto up = [&](int v) { return (static_cast<long long>(std::max(v, 0)) + (1ll << shift) - 1) >> shift; };
    // At half resolution, ink from column 205 to 398 gives 102 and 199, widened to 100 and 200. In
    // a frame 958 wide the right edge stops at 958 even though that is no multiple of four.
    long long left = down(inkLeft) / 4 * 4, right = std::min<long long>(w, (up(inkRight) + 3) / 4 * 4);
    // Rows need no grouping, so they are just rounded outwards and clipped to the frame.
    long long top = down(inkTop), bottom = std::min<long long>(h, up(inkBottom));
    // Covers text without ink as well as text wholly off the frame: ink left of the frame has both
    // edges clamped to 0, so left equals right.
    if (inkRight <= inkLeft || left >= right || top >= bottom) {
        // Nothing lands on the frame: a small clear picture lays nothing.
        left = top = 0;
        right = 4;
        bottom = 2;
    }
    const unsigned bw = unsigned(right - left), bh = unsigned(bottom - top);
    if (r == QBMediaPlayerEnums::ResolutionFull) {
        if (unsigned s = out->Alloc(bw, bh, cs, bd, ac)) return s;
        if (unsigned s = out->FillWithBlack()) return s;
        // The pen stays in frame coordinates; left and top tell the text renderer which frame
        // pixel the image's corner stands for.
        if (unsigned s = textRenderer->RenderOnPixelBoundaries(text, out, penX, penY, int(left), int(top))) return s;
        return out->SetFrameOffset(int(left), int(top));
    }
    std::lock_guard<std::mutex> g(scratchMutex_);
    if (!scratch_)
        if (unsigned s = renderer_->AcquireAvailableImage(&scratch_)) return s;
    // The box at full size: 100 columns at half resolution need 200 here. Its corner, left <<
    // shift, is a multiple of 2^shift, so the reduction keeps the same pixels as it would in a
    // whole frame.
    if (unsigned s = scratch_->Alloc(bw << shift, bh << shift, cs, bd, ac)) return s;
    if (unsigned s = scratch_->FillWithBlack()) return s;
    if (unsigned s = textRenderer->RenderOnPixelBoundaries(text, scratch_, penX, penY, int(left << shift),
                                                           int(top << shift)))
        return s;
    if (unsigned s = out->CopyAtResolution(scratch_, r)) return s;
    return out->SetFrameOffset(int(left), int(top));
}

// Fills both eyes of each title node in the record. A node whose frame properties cannot be read
// is skipped without changing the status.
unsigned QBMediaPlayerTitleGeneratorManager::GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info)
{
    if (!IsValid()) return NotValid;
    if (!info) return BadArgument;
    if (!info->IsValid()) return NotValid;
    // Held for the whole record, so PrepareTitles, ClearTitle and ClearTitles wait until its
    // titles are done.
    std::lock_guard<std::mutex> generation(generationMutex_);
    // The nodes are read under the record's lock, then worked on without it: the pool that lends
    // the images takes its own lock first and the record's second.
    std::vector<QBMediaPlayerPlayListRenderInfoVisualNode*> nodes;
    {
        std::lock_guard<std::mutex> g(info->Lock());
        nodes = info->NodesUnsynced();
    }
    unsigned status = Success;
    for (auto* node : nodes) {
        auto* title = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeTitleSync*>(node);
        if (!title) continue;
        unsigned fw = 0, fh = 0;
        QBMediaPlayerEnums::ColorSpace cs{};
        QBMediaPlayerEnums::BitDepth bd{};
        QBMediaPlayerEnums::Resolution res{};
        bool stereo = false;
        if (info->GetFrameDimensions(&fw, &fh) || info->GetColorSpace(&cs) || info->GetBitDepth(&bd) ||
            info->GetResolution(&res) || info->GetStereo(&stereo))
            continue;
        if (res < QBMediaPlayerEnums::ResolutionFull || res > QBMediaPlayerEnums::ResolutionEighth) continue;
        // Taken anew for each title, so a Generate call can get its turn between two titles of a
        // long record.
        std::lock_guard<std::mutex> textLock(textMutex_);
        auto* text = TextRendererFor(title->stringAttribute);
        const std::string key = title->entryGUID.Get();
        const double e = title->parallax;
        const bool box = TextBoxOnly(title->implicitAlpha, cs, bd, title->scaleX, title->scaleY);
        status = renderer_->AcquireAvailableImage(&title->leftEyeImage);
        if (status == Success)
            status = MakeTitleImage(title->titleText, title->stringAttribute, key, title->originX, title->originY, e,
                                    fw, fh, res, cs, bd, text, box, title->leftEyeImage);
        // Without parallax both eyes are equal and a copy saves drawing the text twice. With
        // parallax 4 and x 100 the left title starts at column 96 and the right one at 104.
        if (status == Success && stereo) {
            status = renderer_->AcquireAvailableImage(&title->rightEyeImage);
            if (status == Success)
                status = (e == 0.0) ? title->rightEyeImage->Copy(title->leftEyeImage)
                                    : MakeTitleImage(title->titleText, title->stringAttribute, key, title->originX,
                                                     title->originY, -e, fw, fh, res, cs, bd, text, box,
                                                     title->rightEyeImage);
        }
        // Both eyes go back even if only the right one failed, so a node has all its pictures or
        // none. The loop goes on, and the returned status is that of the last title tried.
        if (status != Success) {
            for (QBMediaPlayerImage** eye : {&title->leftEyeImage, &title->rightEyeImage}) {
                if (*eye) renderer_->ReleaseImage(*eye);
                *eye = nullptr;
            }
        }
    }
    return status;
}

// Draws titles ahead into the cache so that later frames are cut from it instead of drawn. A title
// that fails is left out and drawn when needed; the method still returns Success.
unsigned QBMediaPlayerTitleGeneratorManager::PrepareTitles()
{
    if (!IsValid()) return NotValid;
    QBMediaPlayerPlayListRenderInfoVisual info;
    // Asked for before any of this class's locks is taken.
    if (unsigned s = renderer_->GetPrerenderInfoVisual(QBMediaPlayerPlayListEntry::TypeTitle, &info)) return s;
    std::lock_guard<std::mutex> generation(generationMutex_);
    std::lock_guard<std::mutex> cache(cacheMutex_);
    std::lock_guard<std::mutex> g(info.Lock());
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    info.GetColorSpace(&cs);
    info.GetBitDepth(&bd);
    const unsigned ac = QBMediaPlayerSolidColorGeneratorManager::AlphaChannelsFor(cs);
    for (auto* node : info.NodesUnsynced()) {
        // Counts titles cached by earlier calls too, and a maximum of 0 caches nothing.
        if (cache_.size() >= maxPrerendered_) break;
        auto* title = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeTitle*>(node);
        if (!title) continue;
        const std::string key = title->entryGUID.Get();
        // The key is the entry's GUID alone, so a title whose text or style changed keeps its old
        // picture until ClearTitle removes it.
        if (cache_.count(key)) continue;
        auto set = std::make_unique<QBMediaPlayerImageSet>();
        // A text renderer of its own, so textMutex_ is not needed and the one kept in text_ stays
        // as it is.
        QBMediaPlayerTextRenderer text(title->stringAttribute.AtRes(QBMediaPlayerEnums::ResolutionFull));
        unsigned bw = 0, bh = 0;
        int ox = 0, oy = 0;
        QBMediaPlayerImage* images[3] = {};
        unsigned s = text.ComputeBoundingBox(title->titleText, &bw, &bh, nullptr, nullptr, &ox, &oy, nullptr, nullptr);
        for (int i = 0; i < 3 && s == Success; ++i) s = renderer_->AcquireAvailableImage(&images[i]);
        // Half as much again as the text's box each way, which leaves room beyond it: a box of
        // 200x40 gets an image of 300x60.
        if (s == Success)
            s = images[0]->Alloc(unsigned(std::lround(1.5 * bw)), unsigned(std::lround(1.5 * bh)), cs, bd, ac);
        if (s == Success) s = images[0]->FillWithBlack();
        if (s == Success) s = text.Render(title->titleText, images[0], ox, oy);
        // Both smaller pictures are reduced from the full one, so the text is drawn once.
        if (s == Success) s = images[1]->CopyAtResolution(images[0], QBMediaPlayerEnums::ResolutionHalf);
        if (s == Success) s = images[2]->CopyAtResolution(images[0], QBMediaPlayerEnums::ResolutionQuarter);
        // Runs after a failure as well: images already borrowed enter the set, where GiveBack
        // finds them, and one the set refuses is released here. Indexes 0 to 2 become resolution
        // codes 1 to 3, so the first key is 65538.
        for (unsigned i = 0; i < 3; ++i)
            if (images[i] && set->InsertImage(cacheKey(i + 1), images[i]) != Success) {
                renderer_->ReleaseImage(images[i]);
                s = Failed;
            }
        if (s != Success) {
            GiveBack(set.get());
            continue;
        }
        cache_.emplace(key, std::move(set));
    }
    return Success;
}

// A GUID that is not cached is a success, so callers need not know whether the title was ever
// drawn ahead.
unsigned QBMediaPlayerTitleGeneratorManager::ClearTitle(const std::string& titleGUID)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> generation(generationMutex_);
    std::lock_guard<std::mutex> g(cacheMutex_);
    const auto it = cache_.find(titleGUID);
    if (it == cache_.end()) return Success;
    // The images belong to the renderer's pool, so they go back before the set is destroyed.
    GiveBack(it->second.get());
    cache_.erase(it);
    return Success;
}

unsigned QBMediaPlayerTitleGeneratorManager::ClearTitles()
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> generation(generationMutex_);
    std::lock_guard<std::mutex> g(cacheMutex_);
    for (auto& [key, set] : cache_) GiveBack(set.get());
    cache_.clear();
    return Success;
}

unsigned QBMediaPlayerTitleGeneratorManager::SetMaxPrerenderedTitles(unsigned count)
{
    if (!IsValid()) return NotValid;
    // PrepareTitles reads the maximum under this mutex, so it cannot change halfway through a run.
    // Lowering it evicts nothing; it only stops further titles from being added.
    std::lock_guard<std::mutex> g(generationMutex_);
    maxPrerendered_ = count;
    return Success;
}

unsigned QBMediaPlayerTitleGeneratorManager::GetMaxPrerenderedTitles(unsigned* count)
{
    if (!IsValid()) return NotValid;
    if (!count) return BadArgument;
    std::lock_guard<std::mutex> g(generationMutex_);
    *count = maxPrerendered_;
    return Success;
}

unsigned QBMediaPlayerTitleGeneratorManager::NumPrerenderedTitles()
{
    // Takes the cache's mutex alone, so it does not wait for a whole GetImagesSync call, though it
    // does wait for PrepareTitles.
    std::lock_guard<std::mutex> g(cacheMutex_);
    return unsigned(cache_.size());
}

// Serves one queued request. It does not take generationMutex_, so it can run beside
// GetImagesSync; textMutex_ and the cache's and scratch image's own locks keep the two apart.
unsigned QBMediaPlayerTitleGeneratorManager::Generate(Request& r, std::vector<QBMediaPlayerImage*>* images)
{
    if (r.resolution < QBMediaPlayerEnums::ResolutionFull || r.resolution > QBMediaPlayerEnums::ResolutionEighth)
        return BadArgument;
    // Releases whatever the list holds and empties it, so a failed request hands no images on.
    // Each image is listed as soon as it is borrowed for this reason.
    auto fail = [&](unsigned status) {
        for (QBMediaPlayerImage* image : *images) renderer_->ReleaseImage(image);
        images->clear();
        return status;
    };
    // Held to the end, because the slot taken next is used for both eyes and another attribute
    // would replace the renderer in it.
    std::lock_guard<std::mutex> textLock(textMutex_);
    auto* text = TextRendererFor(r.stringAttribute);
    const std::string key = r.entryGUID.Get();
    const bool box = TextBoxOnly(r.implicitAlpha, r.colorSpace, r.bitDepth, r.scaleX, r.scaleY);
    QBMediaPlayerImage* left = nullptr;
    if (unsigned s = renderer_->AcquireAvailableImage(&left)) return s;
    images->push_back(left);
    unsigned s = MakeTitleImage(r.titleText, r.stringAttribute, key, r.originX, r.originY, r.parallax, r.frameWidth,
                                r.frameHeight, r.resolution, r.colorSpace, r.bitDepth, text, box, left);
    if (s != Success) return fail(s);
    // The GUID is set once the picture is finished, and for the right eye after the copy from the
    // left.
    left->SetGUID(r.leftEyeImageGUID);
    if (r.stereo) {
        QBMediaPlayerImage* right = nullptr;
        if ((s = renderer_->AcquireAvailableImage(&right))) return fail(s);
        images->push_back(right);
        s = r.parallax == 0.0 ? right->Copy(left)
                              : MakeTitleImage(r.titleText, r.stringAttribute, key, r.originX, r.originY, -r.parallax,
                                               r.frameWidth, r.frameHeight, r.resolution, r.colorSpace, r.bitDepth,
                                               text, box, right);
        if (s != Success) return fail(s);
        right->SetGUID(r.rightEyeImageGUID);
    }
    return Success;
}
