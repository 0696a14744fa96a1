// Entries of the back plate: storyboard cells with thumbnail, name band and badges, transition
// markers, and the title and music bars with their labels; each with its pick twin.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualizationAsset.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlCanvas.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlLabels.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {
// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The cast truncates toward zero, so
// the half has to carry the sign of v.
int Nint(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }
// The colour pass and the pick pass share one plane index but read separate depth tables, so a
// shape and its pick twin stay paired as long as both name the same plane.
float Zc(const qbtimeline::Canvas& c, int plane)
{
    return c.Picking() ? Self::elementZPlanesPick[plane] : Self::elementZPlanesColor[plane];
}
// The values are indices into both depth tables, so a new plane needs an entry in each. Code that
// writes elementZPlanesColor[2] directly means Cells.
enum Plane { Cells = 2, FX = 3, AudioIcon = 4, TransitionPlane = 5 };
// RGBA with 75 percent opacity. It shows what lies beneath only under alpha blending, so
// BlendAlpha has to come before each use.
const float kBacking[4] = {0.25f, 0.25f, 0.25f, 0.75f};

}  // namespace

// ---- Text ----

unsigned Self::MeasureText(QBMediaPlayerTextRenderer& renderer, const std::string& text, int* w, int* h, int* ox,
                           int* oy)
{
    unsigned tw = 0, th = 0, ww = 0, hh = 0;
    int x = 0, y = 0;
    // A non-zero status returns before any output is written, so the caller's variables keep their
    // old values on failure.
    if (const unsigned s = renderer.ComputeBoundingBox(text, &tw, &th, &ww, &hh, &x, &y, nullptr, nullptr)) return s;
    // Each output may be null. The pick code uses this to ask for the size alone.
    if (w) *w = int(ww);
    if (h) *h = int(hh);
    if (ox) *ox = x;
    if (oy) *oy = y;
    return 0;
}

// Clears the shared scratch image, measures the text, renders it at its own offset and, if asked,
// loads the result into the shared badge texture. There is one image and one texture for every
// label, so a text must be placed with PlaceTextImage before the next one is made. Unlike in
// MeasureText, w, h, ox and oy must not be null.
unsigned Self::MakeTextImage(QBMediaPlayerTextRenderer& renderer, const std::string& text, bool upload, int* w, int* h,
                             int* ox, int* oy, bool* uploaded)
{
    if (uploaded) *uploaded = false;
    if (const unsigned s = scratchImage_.FillWithBlack()) return s;
    unsigned tw = 0, th = 0, ww = 0, hh = 0;
    int x = 0, y = 0;
    if (const unsigned s = renderer.ComputeBoundingBox(text, &tw, &th, &ww, &hh, &x, &y, nullptr, nullptr)) return s;
    *w = int(ww);
    *h = int(hh);
    *ox = x;
    *oy = y;
    // The renderer clips to the image: text wider than the scratch image is cut, never written
    // past it.
    if (const unsigned s = renderer.Render(text, &scratchImage_, x, y)) return s;
    // A failed upload is not an error: the method still returns 0 and reports false through
    // uploaded, and callers then leave out the text but keep the rest of the drawing. Without an
    // uploaded pointer no upload is tried.
    if (upload && uploaded) *uploaded = badgeTexture_->LoadImage(&scratchImage_, false) == 0;
    return 0;
}

// Draws the whole scratch image, not just the text in it, with x as its left edge and y as its top
// edge. Callers therefore correct for the offset the text was rendered at. Call it only after
// MakeTextImage has reported an upload, as the texture may otherwise still hold an earlier label.
void Self::PlaceTextImage(float x, float y, float z)
{
    unsigned iw = 0, ih = 0;
    scratchImage_.GetWidth(&iw);
    scratchImage_.GetHeight(&ih);
    qbtimeline::Canvas& c = *canvas_;
    // Alpha blending stays on when the method returns, so a caller that wants opaque shapes next
    // must call BlendReplace first.
    c.BlendAlpha();
    c.Texturing(true);
    badgeTexture_->Bind();
    c.TexturedQuad(x, y - float(ih), x + float(iw), y, z, 0, 1, 1, 0);
    c.Texturing(false);
}

// ---- Storyboard cells ----

unsigned Self::DrawEntryVisualVideoColor(QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    // Status 1 means the control is not valid and 2 means there is no asset. Other non-zero values
    // are passed on from the image, texture and text calls.
    if (!valid_) return 1;
    if (!asset) return 2;
    qbtimeline::Canvas& c = *canvas_;
    const float wc = float(M(metrics_.entryVisualVideoWidth)), hc = float(M(metrics_.entryVisualVideoHeight));
    const float s = float(M(metrics_.secondaryEntryHeight));
    // A whole quarter of the bar height, rounded down: 30 gives 7. It serves as the margin for the
    // name and the audio icon and sets the size of the keyframe marks.
    const float q = float(unsigned(s) / 4);
    const float z = Zc(c, Cells);
    glEnable(GL_BLEND);
    // Picture, cropped to fill the cell. An empty image is no picture: the cell is drawn
    // as for a clip without one.
    unsigned pw = 0, ph = 0;
    // The getters return 0 on success, and the chain stops at the first failure, so the sizes are
    // tested only once both have been read.
    const bool picture = asset->thumbnail && asset->thumbnail->GetWidth(&pw) == 0 &&
                         asset->thumbnail->GetHeight(&ph) == 0 && pw > 0 && ph > 0;
    if (picture) {
        if (const unsigned st = thumbnailTexture_->LoadImage(asset->thumbnail, false)) {
            c.BlendOff();
            return st;
        }
        c.BlendReplace();
        c.Texturing(true);
        const float tw = float(thumbnailTexture_->Width()), th = float(thumbnailTexture_->Height());
        // These are the scales that would fit the height and the width. The larger one fills the
        // cell both ways, and the overflow on the other axis is cropped equally at both ends. For
        // a 160 by 90 cell and a 400 by 300 texture, rh is 0.3 and rw is 0.4, so f is 90 / (300 *
        // 0.4) = 0.75 and t runs from 0.125 to 0.875.
        const float rh = hc / th, rw = wc / tw;
        float s0 = 0, s1 = 1, t0 = 0, t1 = 1;
        // The picture is too wide for the cell, so its sides are cropped. A 320 by 90 texture in a
        // 160 by 90 cell gives rh 1, rw 0.5 and f 0.5, and s runs from 0.25 to 0.75. Equal scales
        // take the other branch with f = 1 and crop nothing.
        if (rh > rw) {
            const float f = wc / (tw * rh);
            s0 = (1 - f) / 2;
            s1 = 1 - s0;
        } else {
            const float f = hc / (th * rw);
            t0 = (1 - f) / 2;
            t1 = 1 - t0;
        }
        // t1 goes before t0 because y grows upward in the cell while image rows run downward.
        // Swapping them would turn the picture upside down.
        c.TexturedQuad(0, 0, wc, hc, z, s0, s1, t1, t0);
        c.Texturing(false);
    } else {
        c.BlendReplace();
        c.Color(0.5f, 0.5f, 0.5f, 1.0f);
        c.Quad(0, 0, wc, hc, z);
    }
    // Name band.
    c.BlendAlpha();
    // Restriction 1 counts only while the entry is template locked. It changes the band's colour
    // but keeps the same opacity as the normal backing.
    const bool invalid = asset->templateLocked && asset->templateRestriction == 1;
    if (invalid)
        c.Color(colors_.titleTemplateRestrictedColorFill[0], colors_.titleTemplateRestrictedColorFill[1],
                colors_.titleTemplateRestrictedColorFill[2], 0.75f);
    else
        c.Color(kBacking[0], kBacking[1], kBacking[2], kBacking[3]);
    // The band covers the right two thirds of the cell, is one bar height tall and starts half a
    // bar height below the top edge. With a cell width of 160 it starts at 53 and leaves 107 for
    // the name.
    const float bandX = float(Nint(wc / 3));
    c.Quad(bandX, hc - 1.5f * s, wc, hc - 0.5f * s, z);
    const float bw = wc - bandX;

    const unsigned restriction = asset->templateRestriction;
    std::string label =
        qbtimeline::VideoCellLabel(asset->caption, restriction, asset->playableFrames, asset->frameRate);
    int w = 0, h = 0, ox = 0, oy = 0;
    if (const unsigned st = MeasureText(textRendererLight_, label, &w, &h, &ox, &oy)) {
        c.BlendOff();
        return st;
    }
    unsigned total = 0;
    textRendererLight_.ComputeBoundingBox(label, &total, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The fit test uses the first width the renderer reports, whereas the placement further down
    // uses the third value, which is the one MakeTextImage returns in w.
    if (float(total) > bw) {
        const auto cps = qbtimeline::CodePoints(label);
        const std::size_t n = cps.size();
        // k is the length setting for the shortened name and starts near half of what remains
        // after three characters: 20 code points give Nint(8.5) = 9. Below three code points the
        // difference would be negative and turn into a huge unsigned value, hence the test on n.
        std::size_t k = n >= 3 ? std::size_t(Nint((double(n) - 3) / 2)) : 0;
        std::string candidate = qbtimeline::ShortenedInMiddle(cps, k, true);
        for (;;) {
            textRendererLight_.ComputeBoundingBox(candidate, &total, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr);
            // The test comes after measuring, so the candidate for k = 1, or for a start at 0, is
            // accepted even if it is still too wide. This also ends the loop when nothing fits.
            if (float(total) <= bw || k <= 1) break;
            --k;
            candidate = qbtimeline::ShortenedInMiddle(cps, k, true);
        }
        label = candidate;
    }
    bool uploaded = false;
    if (const unsigned st = MakeTextImage(textRendererLight_, label, true, &w, &h, &ox, &oy, &uploaded)) {
        c.BlendOff();
        return st;
    }
    // The name is right aligned with a margin of q. The offset ox is subtracted because the text
    // was rendered that far into the image: with wc 160, w 60, q 7 and ox 2 the image starts at
    // 91.
    if (uploaded)
        PlaceTextImage(wc - float(w + q) - float(ox), float(Nint(hc - 1.5 * s + std::fabs(h - s) / 2 + oy)), z);

    // "FX" for a clip with corrections.
    float m = 0;
    // m stays 0 without corrections, and the outline step after the border relies on that to know
    // whether there is a badge.
    if (asset->hasCorrections) {
        bool up = false;
        if (const unsigned st = MakeTextImage(textRendererLight_, FXBadgeLabel, true, &w, &h, &ox, &oy, &up)) {
            c.BlendOff();
            return st;
        }
        // The larger side of the text box sets the triangle, whose legs are 2 * m: a text of 18 by
        // 12 gives legs of 36. DrawEntryVisualVideoPick repeats this calculation, so both must
        // change together or clicks will miss the badge.
        m = float(std::max(w, h));
        c.BlendAlpha();
        c.Color(kBacking[0], kBacking[1], kBacking[2], kBacking[3]);
        c.Triangle(0, 0, 2 * m, 0, 0, 2 * m, Zc(c, FX));
        if (up)
            PlaceTextImage(float(Nint(std::fabs(m / 2 - w / 2.0f) - 0.6 * ox)), float(Nint(m / 2 + h / 2.0)),
                           Zc(c, FX));
    }
    // Audio icon.
    if (asset->hasAttachedAudio) {
        // A changed speed takes precedence over muting, so a clip that is both muted and sped up
        // shows the disabled icon.
        QBMediaPlayerOpenGLTexture* icon = asset->speedChanged         ? entryVisualVideoAudioIconDisabledTexture_.get()
                                           : asset->attachedAudioMuted ? entryVisualVideoAudioIconOffTexture_.get()
                                                                       : entryVisualVideoAudioIconOnTexture_.get();
        const float iw = float(icon->Width()), ih = float(icon->Height());
        // Bind is tried only for an icon with a real size. If it fails, the backing is still
        // drawn, and Unbind is called only after a successful Bind.
        const bool bound = iw > 0 && ih > 0 && icon->Bind() == 0;
        c.BlendAlpha();
        c.Color(kBacking[0], kBacking[1], kBacking[2], kBacking[3]);
        c.Quad(wc - iw - q, q, wc - q, q + ih, Zc(c, AudioIcon));
        if (bound) {
            c.Texturing(true);
            c.TexturedQuad(wc - iw - q, q, wc - q, q + ih, Zc(c, AudioIcon), 0, 1, 1, 0);
            c.Texturing(false);
            icon->Unbind();
        }
    }
    // Template badges, else the stereo badge.
    unsigned status = 0;
    // At most one badge is drawn in this place, and template badges come first. A locked entry
    // with any restriction other than 1, 2 or 4 still gets the stereo badge if it has two streams.
    if (asset->templateLocked && (restriction == 1 || restriction == 2)) {
        const IconSizePair& size = restriction == 1 ? templateRestrictionReplacementInvalidIconSize
                                                    : templateRestrictionReplacementRequiredIconSize;
        QBMediaPlayerOpenGLTexture* icon = restriction == 1 ? templateRestrictionReplacementInvalidIconTexture_.get()
                                                            : templateRestrictionReplacementRequiredIconTexture_.get();
        // The badge size comes from the table for the current density and not from the texture, so
        // the backing has its proper size even when the icon cannot be bound.
        const float bw2 = float(size[Density()].width), bh2 = float(size[Density()].height);
        const float x0 = float(unsigned((wc - bw2) / 2)), y0 = 0.25f * s;
        c.BlendAlpha();
        c.Color(kBacking[0], kBacking[1], kBacking[2], kBacking[3]);
        c.Quad(x0, y0, x0 + bw2, y0 + bh2, z);
        if (icon->Bind() == 0) {
            c.Texturing(true);
            c.TexturedQuad(x0, y0, x0 + bw2, y0 + bh2, z, 0, 1, 1, 0);
            c.Texturing(false);
            icon->Unbind();
        }
    } else if (asset->templateLocked && restriction == 4) {
        status = DrawEntryVisualVideoLowerMiddleTextBadgeColor("OPTIONAL");
    } else if (asset->numberOfStreams == 2) {
        status = DrawEntryVisualVideoLowerMiddleTextBadgeColor("3D");
    }
    // Border: neighbouring cells show a dark seam.
    const float bwid = float(M(metrics_.entryVisualVideoBorderWidth)), bhei = float(M(metrics_.entryVisualVideoBorderHeight));
    // The badges leave alpha blending on, so opaque drawing must be restored before the border.
    c.BlendReplace();
    c.Color(colors_.trackColor[0], colors_.trackColor[1], colors_.trackColor[2], 1.0f);
    c.Quad(0, 0, bwid, hc, z);
    c.Quad(wc - bwid, 0, wc, hc, z);
    c.Quad(0, 0, wc, bhei, z);
    c.Quad(0, hc - bhei, wc, hc, z);
    // The outline comes after the border because two sides of the triangle run along the same left
    // and bottom edges.
    if (m > 0) {
        c.Color(0.5f, 0.5f, 0.5f, 1.0f);
        c.LineWidth(M(metrics_.lineWidth));
        c.LineLoop({{0, 0}, {2 * m, 0}, {0, 2 * m}}, Zc(c, FX));
    }
    DrawEntryVisualVideoKeyframeMarks(*asset, wc, hc, q);
    c.BlendOff();
    glDisable(GL_BLEND);
    return status;
}

// Where the clip's correction keyframes lie along the cell: an orange tick down from its top edge
// under a small notch, in a colour nothing else on the timeline has.
void Self::DrawEntryVisualVideoKeyframeMarks(const QBMediaPlayerPlayListEntryVisualizationAsset& asset, float wc,
                                             float hc, float q)
{
    if (asset.keyframeLocations.empty()) return;
    qbtimeline::Canvas& c = *canvas_;
    const float z = Zc(c, AudioIcon);
    // The tick extends this far to each side of its centre, so it is at least two units wide even
    // with a very thin line width.
    const float half = std::max(1.0f, float(M(metrics_.lineWidth)));
    const float bwid = float(M(metrics_.entryVisualVideoBorderWidth));
    const float top = hc - 3 * q;
    c.BlendReplace();
    c.Color(1.0f, 0.55f, 0.0f, 1.0f);
    for (const double f : asset.keyframeLocations) {
        // Each location is a share of the cell width. The clamp keeps the whole tick between the
        // side borders: with wc 160, bwid 2 and half 1, a share of 0 lands at 3, 0.5 at 80 and 1
        // at 157. The cell must be wider than both borders plus one tick, since std::clamp needs
        // its lower bound not to exceed the upper.
        const float x = std::clamp(float(f) * wc, bwid + half, wc - bwid - half);
        c.Quad(x - half, top, x + half, hc, z);
        // The notch has its base on the top edge and its tip q below it, on the centre line of the
        // tick.
        c.Triangle(x - 2 * half - q / 2, hc, x + 2 * half + q / 2, hc, x, hc - q, z);
    }
}

// Repeats the cell's geometry for picking. Each region is registered just before its shape is
// drawn, so that order must hold. One Pickable is reused, and between regions only its subPart
// changes.
unsigned Self::DrawEntryVisualVideoPick(QBMediaPlayerPlayListEntryVisualizationAsset* asset, const Element& e)
{
    if (!valid_) return 1;
    if (!asset) return 2;
    qbtimeline::Canvas& c = *canvas_;
    const float wc = float(M(metrics_.entryVisualVideoWidth)), hc = float(M(metrics_.entryVisualVideoHeight));
    const float q = float(M(metrics_.secondaryEntryHeight) / 4);
    Pickable p;
    p.entry = asset->entry;
    // Without an entry the regions are still registered and drawn, but type, position and duration
    // keep the defaults of Pickable.
    if (p.entry) {
        p.objectType = Pickable::Entry;
        p.x = e.x;
        p.width = e.width;
        p.durationFrames = e.durationFrames;
    }
    p.subPart = Pickable::Body;
    Register(p);
    c.Quad(0, 0, wc, hc, Zc(c, Cells));
    if (asset->hasCorrections) {
        int w = 0, h = 0;
        // Only the size is needed here, so the label is measured and not rendered, which leaves
        // the scratch image and badge texture untouched.
        if (const unsigned st = MeasureText(textRendererLight_, FXBadgeLabel, &w, &h, nullptr, nullptr)) {
            c.LoadName(noName);
            return st;
        }
        const float m = float(std::max(w, h));
        p.subPart = Pickable::FXBadge;
        Register(p);
        c.Triangle(0, 0, 2 * m, 0, 0, 2 * m, Zc(c, FX));
    }
    if (asset->hasAttachedAudio) {
        // The size comes from the off icon whichever one is shown, so the three audio icons must
        // share one size for the pick area to match the picture.
        const float iw = float(entryVisualVideoAudioIconOffTexture_->Width()),
                    ih = float(entryVisualVideoAudioIconOffTexture_->Height());
        p.subPart = Pickable::AudioIcon;
        Register(p);
        c.Quad(wc - iw - q, q, wc - q, q + ih, Zc(c, AudioIcon));
    }
    // Resets the name so that shapes drawn afterwards are not taken for the last region. The
    // failure path above does the same.
    c.LoadName(noName);
    return 0;
}

// ---- Transition markers ----

void Self::TransitionSpan(double front, double back, float* left, float* right) const
{
    // Turns the two shares into distances from the cut, each at least half a marker height and at
    // most the cell width less that half. With a width of 160 and a half of 15, a share of 0.05
    // becomes 8 and is raised to 15, 0.25 gives 40, and 1 is cut back to 145.
    const float wc = float(M(metrics_.entryVisualVideoWidth));
    const float half = float(M(metrics_.transitionHeight) / 2);
    *left = std::clamp(float(Nint(front * wc)), half, wc - half);
    *right = std::clamp(float(Nint(back * wc)), half, wc - half);
}

// Here x = 0 is the cut between two cells: negative x reaches into the previous cell and positive
// x into the next one.
unsigned Self::DrawEntryVisualVideoTransitionColor(QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    if (!valid_) return 1;
    if (!asset) return 2;
    qbtimeline::Canvas& c = *canvas_;
    const float hc = float(M(metrics_.entryVisualVideoHeight));
    const float t = float(M(metrics_.transitionHeight));
    const float y0 = float(Nint((hc - t) / 2));
    const float z = Zc(c, TransitionPlane);
    const auto& bg = colors_.backgroundColorTop;
    glEnable(GL_BLEND);
    c.LineWidth(M(metrics_.lineWidth));
    if (!asset->transitionIn) {
        // The add button: a square with a plus.
        c.BlendReplace();
        // Only one rounding is used for both ends, so the button is exactly t wide even when t is
        // odd: 31 gives -16 to 15.
        const float x0 = -float(Nint(t / 2)), x1 = t - float(Nint(t / 2));
        c.Color(colors_.trackColor[0], colors_.trackColor[1], colors_.trackColor[2], 1.0f);
        c.Quad(x0, y0, x1, y0 + t, z);
        c.Color(bg[0], bg[1], bg[2], 1.0f);
        c.LineLoop({{x0, y0}, {x1, y0}, {x1, y0 + t}, {x0, y0 + t}}, z);
        // The arms reach a quarter of the button height, rounded down, from the centre. th is half
        // the stroke, so the strokes are 2 wide, or 4 at the higher density.
        const float a = float(unsigned(t) / 4), th = Density() ? 2.0f : 1.0f, cy = y0 + t / 2;
        c.Color(1, 1, 1, 1);
        c.Quad(-th, cy - a, th, cy + a, elementZPlanesColor[2]);
        c.Quad(-a, cy - th, a, cy + th, elementZPlanesColor[2]);
    } else {
        // An existing transition inverts what lies under the part of both cells it covers.
        float l = 0, r = 0;
        TransitionSpan(asset->frontShare, asset->backShare, &l, &r);
        c.BlendInvert();
        c.Color(1, 1, 1, 1);
        c.Quad(-l, y0, r, y0 + t, z);
        // Replacement has to be restored before the outline, or the outline would be inverted like
        // the area inside it.
        c.BlendReplace();
        c.Color(bg[0], bg[1], bg[2], 1.0f);
        c.LineLoop({{-l, y0}, {r, y0}, {r, y0 + t}, {-l, y0 + t}}, z);
    }
    c.BlendOff();
    return 0;
}

unsigned Self::DrawEntryVisualVideoTransitionPick(QBMediaPlayerPlayListEntryVisualizationAsset* asset,
                                                  const Element& e)
{
    if (!valid_) return 1;
    if (!asset) return 2;
    qbtimeline::Canvas& c = *canvas_;
    const float hc = float(M(metrics_.entryVisualVideoHeight));
    const float t = float(M(metrics_.transitionHeight));
    const float y0 = float(Nint((hc - t) / 2));
    Pickable p;
    // A marker belongs to the entry to the left of the cut, so that entry is the one registered.
    p.entry = asset->previousEntry;
    p.objectType = p.entry ? Pickable::Transition : Pickable::None;
    p.x = e.x;
    p.width = e.width;
    p.frontFraction = asset->frontShare;
    p.backFraction = asset->backShare;
    // A missing previous entry counts as no transition here, and the pickable then has the type
    // None.
    if (!asset->transitionIn || !asset->previousEntry) {
        p.subPart = Pickable::AddTransition;
        Register(p);
        c.Quad(-float(Nint(t / 2)), y0, t - float(Nint(t / 2)), y0 + t, 0.0f);
    } else {
        float l = 0, r = 0;
        // Uses the same span as the colour twin, so the pick area matches the inverted area. Its
        // clamping also keeps a very short transition about as wide as the add button and
        // therefore easy to hit.
        TransitionSpan(asset->frontShare, asset->backShare, &l, &r);
        p.subPart = Pickable::ExistingTransition;
        Register(p);
        c.Quad(-l, y0, r, y0 + t, 0.0f);
    }
    c.LoadName(noName);
    return 0;
}

// ---- Title and music bars ----

unsigned Self::DrawSecondaryEntryColor(unsigned width, unsigned visibleWidth,
                                       QBMediaPlayerPlayListEntryVisualizationAsset* asset, const RGB& fill,
                                       const RGB& stroke)
{
    if (!valid_) return 1;
    if (!asset) return 2;
    qbtimeline::Canvas& c = *canvas_;
    const float s = float(M(metrics_.secondaryEntryHeight));
    const float cw = float(width), d = float(visibleWidth);
    const float lw = M(metrics_.lineWidth);
    const float z = Zc(c, Cells);
    c.BlendReplace();
    c.Color(fill[0], fill[1], fill[2], 1.0f);
    c.Quad(0, 0, cw, s, z);
    c.Color(stroke[0], stroke[1], stroke[2], 1.0f);
    c.LineWidth(lw);
    // The outline is inset by one line width so that the stroke stays within the fill.
    c.LineLoop({{lw, lw}, {cw - lw, lw}, {cw - lw, s - lw}, {lw, s - lw}}, z);
    c.BlendAlpha();
    const float margin = Density() ? 20.0f : 10.0f;
    // A bar without a caption is complete with fill and outline, which is a success and not an
    // error.
    if (asset->caption.empty()) {
        c.BlendOff();
        return 0;
    }
    // Clip audio (7), standalone audio (8), silence (9) show their file name.
    std::string label = asset->caption;
    if (asset->kind == 7 || asset->kind == 8 || asset->kind == 9) label = qbtimeline::BareName(label, asset->kind == 8);
    // A bar longer than the view needs its label to fit one view width, since the label is
    // repeated per view. A shorter bar must hold the label plus the margin: at the lower density a
    // bar of 200 accepts labels up to 190.
    auto fits = [&](int w) { return cw > d ? float(w) <= d : float(w) + margin <= cw; };
    int w = 0, h = 0, ox = 0, oy = 0;
    if (const unsigned st = MeasureText(textRendererLight_, label, &w, &h, &ox, &oy)) {
        c.BlendOff();
        return st;
    }
    if (!fits(w)) {
        const auto cps = qbtimeline::CodePoints(label);
        const std::size_t n = cps.size();
        // The search starts three code points below the full length, so 20 give 17. The test on n
        // prevents the unsigned subtraction from wrapping around.
        std::size_t k = n >= 3 ? n - 3 : 0;
        // A bar longer than the view stops at k = 1 and so keeps some label. A shorter bar may go
        // on to 0, where the label is dropped.
        const std::size_t lowest = cw > d ? 1 : 0;
        bool firstCandidate = true;
        for (;;) {
            // k = 0 means an empty label only when the loop has counted down to it. A caption of
            // three code points or fewer starts at 0, and its shortened form is then used whether
            // it fits or not.
            label = (k == 0 && !firstCandidate) ? std::string() : qbtimeline::ShortenedInMiddle(cps, k, k >= 2);
            firstCandidate = false;
            if (const unsigned st = MeasureText(textRendererLight_, label, &w, &h, &ox, &oy)) {
                c.BlendOff();
                return st;
            }
            if (fits(w) || k <= lowest) break;
            --k;
        }
    }
    if (label.empty()) {
        c.BlendOff();
        return 0;
    }
    bool uploaded = false;
    // The label is rendered and uploaded once, and all copies along a long bar use the same
    // texture.
    if (const unsigned st = MakeTextImage(textRendererLight_, label, true, &w, &h, &ox, &oy, &uploaded)) {
        c.BlendOff();
        return st;
    }
    if (uploaded) {
        const float y = float(Nint(oy + std::fabs(h - s) / 2));
        if (cw <= d) {
            PlaceTextImage(float(int(cw / 2 - w / 2.0f)) - float(ox), y, z);
        } else {
            // One copy per view width along a long bar.
            const float x = float(int(d / 2 - w / 2.0f)) - float(ox);
            // With a view width of 800, a label of 100, no offset and a bar of 2000, copies go to
            // 350 and 1150. The next at 1950 would end at 2050, past the bar, and is left out. The
            // view width is the step of this loop, so it must not be zero for a bar that has a
            // width.
            for (float at = x; at + float(w) < cw; at += d) PlaceTextImage(at, y, z);
        }
    }
    c.BlendOff();
    return 0;
}

unsigned Self::DrawSecondaryEntryPick(QBMediaPlayerPlayListEntryVisualizationAsset* asset, const Element& e)
{
    if (!valid_) return 1;
    if (!asset) return 2;
    qbtimeline::Canvas& c = *canvas_;
    const float s = float(M(metrics_.secondaryEntryHeight)), p = M(metrics_.mousePickSensitivity);
    const float w = float(e.width);
    Pickable r;
    r.entry = asset->entry;
    if (r.entry) {
        r.objectType = Pickable::Entry;
        r.x = e.x;
        r.width = e.width;
        r.durationFrames = e.durationFrames;
    }
    // The bar is split along its length into two grab edges and a body. With a sensitivity of 5
    // and a width of 100 the strips are 0 to 5, 5 to 95 and 95 to 100.
    const struct {
        unsigned part;
        float x0, x1;
    } strips[3] = {{Pickable::LeftEdge, 0, p}, {Pickable::Body, p, w - p}, {Pickable::RightEdge, w - p, w}};
    for (const auto& strip : strips) {
        // Without an entry there is nothing to trim or move, so all three strips carry the sub
        // part 0.
        r.subPart = r.entry ? strip.part : 0;
        Register(r);
        c.Quad(strip.x0, 0, strip.x1, s, Zc(c, Cells));
    }
    c.LoadName(noName);
    return 0;
}

// Called from DrawEntryVisualVideoColor after the name and the FX text have been placed, because
// it overwrites the shared image and texture. It leaves alpha blending on, and the caller resets
// it.
unsigned Self::DrawEntryVisualVideoLowerMiddleTextBadgeColor(const std::string& text)
{
    if (!valid_) return 1;
    if (text.empty()) return 0;
    qbtimeline::Canvas& c = *canvas_;
    const float wc = float(M(metrics_.entryVisualVideoWidth)), s = float(M(metrics_.secondaryEntryHeight));
    int w = 0, h = 0, ox = 0, oy = 0;
    bool uploaded = false;
    if (const unsigned st = MakeTextImage(textRendererLight_, text, true, &w, &h, &ox, &oy, &uploaded)) return st;
    c.BlendAlpha();
    c.Color(kBacking[0], kBacking[1], kBacking[2], kBacking[3]);
    // The backing is a quarter wider than the text and is centred in the cell: a text of 40 in a
    // cell of 160 gives a backing of 50 that starts at 55.
    const float bw3 = float(Nint(1.25 * w));
    const float x0 = float(int((wc - bw3) / 2)), y0 = 0.25f * s;
    c.Quad(x0, y0, x0 + bw3, y0 + s, elementZPlanesColor[2]);
    if (uploaded)
        PlaceTextImage(float(Nint(wc / 2 - w / 2.0 - Nint(1.1 * ox))), float(Nint(y0 + std::fabs(h - s) / 2 + oy)),
                       elementZPlanesColor[2]);
    return 0;
}
