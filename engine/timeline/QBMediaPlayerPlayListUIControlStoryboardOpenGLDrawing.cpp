// The draw cycle: the back plate (background, track rows and every visible entry) rendered into
// its framebuffer only when something changed, then on every draw a copy of it with the
// selection, the headers, the play head and the veil on top. The same traversal registers pick
// records when it runs on a pick canvas.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/playback/QBMediaPlayer.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualizationAsset.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlCanvas.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlGLTargets.h"

#include <epoxy/gl.h>

#include <cmath>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;
using Layout = PlayListTrackVisualizationLayout;

namespace {
// Nearest integer, halves away from zero.
int Nint(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }

// The values index the two element Z tables, so the order here must match the order of both
// tables. Inserting a plane in the middle shifts every later one.
enum Plane { Background, Tracks, Cells, FX, AudioIcon, TransitionPlane, Headers, PlayHeadPlane, Selection, Veil };

// Colour and pick depth of a drawing layer.
float Z(const qbtimeline::Canvas& c, Plane p)
{
    // Colour drawing and picking have separate depth tables, so the layer that wins a pick can
    // differ from the one seen on top.
    return c.Picking() ? Self::elementZPlanesPick[p] : Self::elementZPlanesColor[p];
}
}  // namespace

// ---- Frames ----

unsigned Self::PerformScrollHorizontalTranslation(int x)
{
    // The sign is negative because scrolling right by x moves the content left by x. Without a
    // canvas, that is outside a draw, the call does nothing.
    if (canvas_) canvas_->Translate(float(-x), 0);
    return 0;
}

unsigned Self::PerformScrollVerticalTranslation(int y)
{
    if (canvas_) canvas_->Translate(0, float(-y));
    return 0;
}

unsigned Self::PerformWindowingEqualizationTranslation()
{
    int w = 0, h = 0;
    if (!window_.getSize(&w, &h)) return 5;
    // When the rows are shorter than the window they are centred vertically. With a full height of
    // 300 in a window 400 high, everything moves up by 50. Taller content is left in place and
    // relies on the vertical scroll.
    if (canvas_ && layout_.fullHeight < float(h)) canvas_->Translate(0, (float(h) - layout_.fullHeight) * 0.5f);
    return 0;
}

unsigned Self::PerformTrackHeaderTrayTranslation()
{
    if (canvas_) canvas_->Translate(float(M(metrics_.trackHeaderTrayWidth)), 0);
    return 0;
}

// Returns 0 when the size could be read and both sides are positive, otherwise 5. A plain `if
// (CheckedSize(...))` therefore tests for failure.
unsigned Self::CheckedSize(int* w, int* h) { return window_.getSize(w, h) && *w > 0 && *h > 0 ? 0 : 5; }

// ---- Draw cycle ----

unsigned Self::BeginDrawCycle()
{
    // Status 1 is returned before the context is touched, while every 5 comes from setContext or a
    // later step. VisualizeCurrentState uses that difference to decide whether the old context
    // must be restored.
    if (!valid_) return 1;
    if (!window_.setContext()) return 5;
    int w = 0, h = 0;
    if (CheckedSize(&w, &h)) return 5;
    // The projection is rebuilt when the window size has changed since the last successful setup.
    // It maps one unit to one pixel with the origin at the bottom left and y growing upwards,
    // which the row arithmetic below depends on.
    if (w != lastDrawWidth_ || h != lastDrawHeight_) {
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (!targets_->ResizeBackPlate(w, h)) return 5;
        // A resized back plate has to be drawn again before it is copied, so the flag is set even
        // if the caller did not ask for a refresh.
        backPlateDirty_ = true;
        // The size is stored last. If the resize above fails, the old values stay and the next
        // draw tries the whole setup again.
        lastDrawWidth_ = w;
        lastDrawHeight_ = h;
    }
    return 0;
}

unsigned Self::EndDrawCycle()
{
    // Must follow a BeginDrawCycle that made the context current. The swap comes first because it
    // needs that context, then the previous one is put back.
    if (!valid_) return 1;
    window_.swapBuffers();
    window_.restoreOldContext();
    return 0;
}

unsigned Self::VisualizeCurrentState(bool refresh, bool lock)
{
    if (!valid_) return 1;
    // Both locks are deferred so that a caller already holding the mutexes can pass false. The
    // order is interaction first, then play list, as in the other overload. Keep it the same
    // everywhere to avoid a deadlock.
    std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock);
    if (lock) {
        li.lock();
        lp.lock();
    }
    int sx = 0, sy = 0;
    unsigned frame = 0;
    if (const unsigned s = GetScroll(&sx, &sy)) return s;
    if (playList_) {
        if (const unsigned s = playList_->GetFrameIndexPlayHeadLocation(&frame)) return s;
    }
    // False is passed because the locks taken above, or by the caller, are still held. A
    // std::mutex must not be locked twice by the same thread.
    return VisualizeCurrentState(refresh, sx, sy, frame, false);
}

unsigned Self::VisualizeCurrentStateSubjectToMediaPlayerState(bool refresh, bool lock)
{
    if (!valid_) return 1;
    {
        // The inner scope releases the player mutex before drawing starts, so it is not held
        // together with the interaction and play list mutexes taken by the draw.
        std::lock_guard l(mediaPlayerMutex_);
        int speed = 0;
        // A non-zero speed, forwards or backwards, skips this draw and still reports success. With
        // no player, or when the speed cannot be read, the draw goes ahead.
        if (mediaPlayer_ && mediaPlayer_->GetPlaySpeed(&speed) == 0 && speed != 0) return 0;
    }
    return VisualizeCurrentState(refresh, lock);
}

unsigned Self::VisualizeCurrentState(bool refresh, int sx, int sy, unsigned frame, bool lock)
{
    if (!valid_) return 1;
    std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock);
    if (lock) {
        li.lock();
        lp.lock();
    }
    // Where a drag or a move would land, for the pointer now.
    std::vector<DropArtworkSourceData> artwork;
    // This runs before the context is made current, so a failure here can return without any
    // clean-up. Outside a gesture the list stays empty and no drop artwork is drawn.
    if (gestureMode_ != GestureNone)
        if (const unsigned s = GenerateDropArtworkSourceData(sx, sy, &artwork)) return s;
    qbtimeline::Canvas canvas;
    // The member points at a local canvas for the length of this call. Each way out from here has
    // to set it back to null, or the translation helpers would use a dead object.
    canvas_ = &canvas;
    unsigned status = BeginDrawCycle();
    if (status) {
        canvas_ = nullptr;
        // Status 1 means the context was never switched, so there is nothing to restore. Any other
        // failure may have left it switched.
        if (status != 1) window_.restoreOldContext();
        return status;
    }
    int w = 0, h = 0;
    // The scroll offsets are baked into the back plate. After a scroll the entries move only if
    // the caller passes refresh or the dirty flag is set. Otherwise the stored picture is copied
    // as it is.
    if (refresh || backPlateDirty_) status = RenderBackPlate(sx, sy, Color, false);
    if (!status) status = CheckedSize(&w, &h);
    if (!status) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        targets_->CopyBackPlateToWindow();
        // Selection strokes go onto the window and not into the back plate, so the selection can
        // change without rendering the entries again.
        status = DrawSelectionStrokes(sx, sy);
        if (!status && !renderSelectedItemsAsPendingDeletion_ && !artwork.empty()) DrawDropArtwork(sx, sy, artwork);
    }
    if (!status) {
        // The headers come after the copy and the selection, so they cover entries that have
        // scrolled left under the tray. They take the same vertical centring and scroll as the
        // rows but no horizontal scroll, which keeps them beside their tracks.
        canvas.Push();
        canvas.LoadIdentity();
        PerformWindowingEqualizationTranslation();
        PerformScrollVerticalTranslation(sy);
        status = DrawTrackHeaderColor();
        canvas.Pop();
    }
    if (!status) {
        // A black line along the right edge of the header tray.
        canvas.Push();
        canvas.LoadIdentity();
        PerformTrackHeaderTrayTranslation();
        // Steps back one pixel so the line lies inside the tray. With a tray 60 wide it covers x
        // 59 to 60. Blending is off, so the zero alpha does not make it transparent.
        canvas.Translate(-1, 0);
        canvas.BlendOff();
        canvas.Color(0, 0, 0, 0);
        canvas.Quad(0, 0, 1, float(h), 0.0f);
        canvas.Pop();
        status = DrawPlayHeadInPositionColor(sx, frame);
    }
    // The veil is drawn last so that it dims the headers and the play head as well. An empty or
    // absent play list gets none.
    if (!status && monitorState_ == 2 && playList_ && !playList_->IsEmpty()) {
        const auto& c = colors_.dimOverlayColor;
        canvas.BlendAlpha();
        canvas.Color(c[0], c[1], c[2], c[3]);
        canvas.Quad(0, 0, float(w), float(h), 0.0f);
        canvas.BlendOff();
    }
    // Runs after a failed step too, because the context was switched by BeginDrawCycle and has to
    // be given back. The draw counter below rises on success alone.
    EndDrawCycle();
    canvas_ = nullptr;
    if (!status) ++draws_;
    return status;
}

// Draws into whatever canvas_ points at, so the caller must set it first. Color renders into the
// framebuffer, while the pick operations walk the same rows and entries, register records and
// leave the framebuffer and dirty flag alone.
unsigned Self::RenderBackPlate(int sx, int sy, PickOperationType op, bool lock)
{
    if (!valid_) return 1;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    int w = 0, h = 0;
    if (CheckedSize(&w, &h)) return 5;
    qbtimeline::Canvas& c = *canvas_;
    if (op == Color) {
        // The layout is brought up to date before anything is drawn, because DrawTrack reads entry
        // positions from layout_. Both this and the refresh of the picked objects come before the
        // framebuffer is bound, so a failure returns with the window still the target.
        if (const unsigned s = CalculatePlayListBoundingBox(false)) return s;
        {
            std::lock_guard ls(selectionMutex_);
            if (const unsigned s = RefreshPickedObjects(false)) return s;
        }
        targets_->BindBackPlate();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Source one and destination zero make new pixels replace old ones until a drawing step
        // chooses another blend mode.
        glBlendFunc(GL_ONE, GL_ZERO);
    }
    // The background is drawn with an identity matrix so that it fills the window and does not
    // scroll.
    c.Push();
    c.LoadIdentity();
    unsigned status = DrawBackground(op);
    c.Pop();
    c.Push();
    c.LoadIdentity();
    if (!status) status = PerformWindowingEqualizationTranslation();
    c.Push();
    PerformTrackHeaderTrayTranslation();
    // The vertical scroll is applied inside this pair for the track rows, undone by the pop, then
    // applied afresh for the entries. It therefore counts once for each. The horizontal scroll is
    // not in the matrix: DrawTrack subtracts it per entry.
    c.Push();
    PerformScrollVerticalTranslation(sy);
    if (!status) status = DrawTrackStructure(op);
    c.Pop();
    // A drop pick stops at the track bands, so a drop position resolves to a track even where an
    // entry lies over it.
    if (!status && op != DropPick && playList_) {
        PerformScrollVerticalTranslation(sy);
        const bool templateLocked = playList_->IsTemplateLocked();
        for (unsigned key : {tracksVisualizationMapVideoTrackIndex, tracksVisualizationMapTitleTrack0Index,
                             tracksVisualizationMapTitleTrack1Index, tracksVisualizationMapStandaloneAudioTrack0Index,
                             tracksVisualizationMapStandaloneAudioTrack1Index})
            DrawTrack(key, sx, w, op, templateLocked);
    }
    c.Pop();
    c.Pop();
    if (op == Color) {
        // The window becomes the target again even after a failure, since the caller copies the
        // back plate to it. The dirty flag is cleared only on success, so a failed render is
        // repeated on the next draw.
        qbtimeline::GLTargets::BindWindow();
        if (!status) {
            backPlateDirty_ = false;
            ++backPlateRenders_;
        }
    }
    return status;
}

unsigned Self::Register(const Pickable& record)
{
    // Each record gets a fresh name, which stays loaded for the geometry drawn next. Callers here
    // load noName afterwards so that later shapes are not credited to this record.
    const unsigned name = nextPickName_++;
    pickNameMap_[name] = record;
    canvas_->LoadName(name);
    return name;
}

unsigned Self::DrawBackground(PickOperationType op)
{
    int w = 0, h = 0;
    if (CheckedSize(&w, &h)) return 5;
    qbtimeline::Canvas& c = *canvas_;
    if (op == Color) {
        c.QuadVertical(0, 0, float(w), float(h), Z(c, Background), colors_.backgroundColorBottom.data(),
                       colors_.backgroundColorTop.data(), 0.0f);
    } else {
        // The record covers the whole window, so a point outside every track and entry still has
        // something to hit.
        Pickable p;
        p.objectType = Pickable::Background;
        Register(p);
        c.Quad(0, 0, float(w), float(h), Z(c, Background));
        c.LoadName(noName);
    }
    return 0;
}

// ---- Tracks and headers ----

namespace {
// The array position gives the height: row k starts at k times the secondary height plus the
// separation. With 40 and 10 the rows start at 0, 50, 100, 150 and 200. The top one is the video
// row and has its own height.
struct Row {
    unsigned key;
    bool visual;
    unsigned track;
};
// Bottom to top.
constexpr Row kRows[5] = {{4, false, 2}, {3, false, 1}, {2, true, 2}, {1, true, 1}, {0, true, 0}};
}  // namespace

unsigned Self::DrawTrackStructure(PickOperationType op)
{
    int w = 0, h = 0;
    if (CheckedSize(&w, &h)) return 5;
    const unsigned tray = M(metrics_.trackHeaderTrayWidth);
    // A window narrower than the header tray has no room for tracks, which counts as success.
    if (w < int(tray)) return 0;
    qbtimeline::Canvas& c = *canvas_;
    const float s = float(M(metrics_.secondaryEntryHeight)), g = float(M(metrics_.trackSeparation)),
                hv = float(M(metrics_.entryVisualVideoHeight));
    if (op != Color) return DrawTrackPickBands(float(w));
    const float v = float(w) - float(tray);
    // The stops are fractions of the width right of the tray. For a window of 1060, a tray of 60
    // and a stop of 0.25, the boundary falls at 250.
    const float a = float(std::max(0, Nint(colors_.trackGradientStops[0] * v)));
    const float b = float(std::max(0, Nint(colors_.trackGradientStops[1] * v)));
    const auto& al = colors_.trackGradientAlphas;
    c.BlendAlpha();
    // Each row is three strips side by side. Neighbours share the alpha at their common edge, so
    // the fade has no visible step.
    for (int k = 0; k < 5; ++k) {
        const float y0 = k * (s + g), y1 = y0 + (k == 4 ? hv : s);
        c.QuadHorizontalAlpha(0, y0, a, y1, Z(c, Tracks), colors_.trackColor.data(), al[0], al[1]);
        c.QuadHorizontalAlpha(a, y0, b, y1, Z(c, Tracks), colors_.trackColor.data(), al[1], al[2]);
        c.QuadHorizontalAlpha(b, y0, float(w), y1, Z(c, Tracks), colors_.trackColor.data(), al[2], al[3]);
    }
    c.Texturing(true);
    unsigned status = 0;
    static const std::string dragAudioHere = "DRAG AUDIO HERE", dragTitleHere = "DRAG TITLE HERE",
                             dragVideoHere = "DRAG VIDEO HERE";
    bool previousDrawn = false;
    // These sizes live outside the loop because the second row of a pair may skip MakeTextImage
    // and reuse the measurements of the first.
    int tw = 0, th = 0, ox = 0, oy = 0;
    for (int k = 0; k < 5 && !status; ++k) {
        const Row& row = kRows[k];
        unsigned n = 0;
        // A count that cannot be read is treated like an empty track, as is a missing play list,
        // so the hint text appears in those cases too.
        const bool empty = !playList_ || (row.visual ? playList_->GetNumberOfEntriesInPlayListTrackVisual(row.track, &n)
                                                     : playList_->GetNumberOfEntriesInPlayListTrackAudible(row.track, &n)) ||
                           n == 0;
        if (!empty) {
            // An occupied row breaks the reuse. If row 0 has entries and row 1 is empty, row 1 has
            // to make its own text image.
            previousDrawn = false;
            continue;
        }
        const std::string& text = k < 2 ? dragAudioHere : k < 4 ? dragTitleHere : dragVideoHere;
        // The second row of a pair shows the same text: its upload is reused.
        bool uploaded = previousDrawn && (k == 1 || k == 3);
        if (!uploaded) {
            status = MakeTextImage(textRendererDark_, text, true, &tw, &th, &ox, &oy, &uploaded);
            if (status) break;
        }
        previousDrawn = uploaded;
        // No upload with a zero status is not an error: the row just goes without its hint.
        if (!uploaded) continue;
        unsigned iw = 0, ih = 0;
        scratchImage_.GetWidth(&iw);
        scratchImage_.GetHeight(&ih);
        const float y0 = k * (s + g), rowH = k == 4 ? hv : s;
        // The tray is subtracted because the frame is already shifted by it, which centres the
        // text on the whole window. With w 1060, text 100 wide, no offset and a tray of 60, left
        // is 420 here, or 480 in the window.
        const float left = float(Nint(w / 2.0 - tw / 2.0 - ox - double(tray)));
        const float top = float(Nint(y0 + oy + std::fabs(th - rowH) / 2.0));
        badgeTexture_->Bind();
        c.TexturedQuad(left, top - float(ih), left + float(iw), top, Z(c, Tracks), 0, 1, 1, 0);
    }
    c.Texturing(false);
    c.BlendOff();
    return status;
}

unsigned Self::GetMaximumTrackHeaderIconSize(unsigned* width, unsigned* height)
{
    if (!valid_) return 1;
    if (!width || !height) return 2;
    // Icons may take three quarters of the tray width and of the lowest header block. With rows of
    // 40, a separation of 10 and a video row of 80, the lesser of 90 and 80 gives a height of 60.
    const double s = M(metrics_.secondaryEntryHeight), g = M(metrics_.trackSeparation),
                 h = M(metrics_.entryVisualVideoHeight);
    *width = unsigned(Nint(0.75 * M(metrics_.trackHeaderTrayWidth)));
    *height = unsigned(Nint(0.75 * std::min(2 * s + g, h)));
    return 0;
}

unsigned Self::DrawTrackHeaderColor()
{
    unsigned mw = 0, mh = 0;
    if (const unsigned st = GetMaximumTrackHeaderIconSize(&mw, &mh)) return st;
    int w = 0, h = 0;
    if (CheckedSize(&w, &h)) return 5;
    qbtimeline::Canvas& c = *canvas_;
    const float tray = float(M(metrics_.trackHeaderTrayWidth));
    const float s = float(M(metrics_.secondaryEntryHeight)), g = float(M(metrics_.trackSeparation)),
                hv = float(M(metrics_.entryVisualVideoHeight));
    // Replacing instead of blending wipes out any entry pixels under the tray. The identity matrix
    // makes this gradient line up with the window background, whatever the scroll.
    c.BlendReplace();
    c.Push();
    c.LoadIdentity();
    c.QuadVertical(0, 0, tray, float(h), Z(c, Headers), colors_.backgroundColorBottom.data(),
                   colors_.backgroundColorTop.data(), 0.0f);
    c.Pop();
    c.BlendAlpha();
    struct Block {
        float y0, y1;
        QBMediaPlayerOpenGLTexture* icon;
    };
    // One block spans both audio rows, one both title rows and one the video row, each including
    // the separation inside its pair. With 40 and 10 they cover 0 to 90, 100 to 190 and 200
    // upwards.
    const Block blocks[3] = {{0, 2 * s + g, trackAudioHeaderIconTexture_.get()},
                             {2 * s + 2 * g, 4 * s + 3 * g, trackTitleHeaderIconTexture_.get()},
                             {4 * s + 4 * g, 4 * s + 4 * g + hv, trackVideoHeaderIconTexture_.get()}};
    const auto& ha = colors_.trackHeaderGradientAlphas;
    for (const Block& b : blocks)
        c.QuadHorizontalAlpha(0, b.y0, tray, b.y1, Z(c, Headers), colors_.trackColor.data(), ha[0], ha[1]);
    c.Texturing(true);
    c.BlendAlpha();
    unsigned status = 0;
    for (const Block& b : blocks) {
        status = b.icon->Bind();
        const float tw = float(b.icon->Width()), th = float(b.icon->Height());
        // A wide icon is fitted to the width limit, any other to the height limit, and the next
        // line prevents enlargement. An icon of 128 by 64 with a width limit of 48 scales by 0.375
        // to 48 by 24. The floor of 1 avoids dividing by zero for an empty texture.
        float scale = (th < tw ? float(mw) / std::max(tw, 1.0f) : float(mh) / std::max(th, 1.0f));
        scale = std::min(scale, 1.0f);
        const float iw = tw * scale, ih = th * scale;
        const float x = float(Nint(tray / 2 - iw / 2)), y = b.y0 + float(Nint((b.y1 - b.y0) / 2 - ih / 2));
        c.TexturedQuad(x, y, x + iw, y + ih, Z(c, Headers), 0, 1, 1, 0);
        b.icon->Unbind();
    }
    c.Texturing(false);
    c.BlendOff();
    return status;
}

unsigned Self::DrawTrackHeaderPick() { return DrawTrackPickBands(float(M(metrics_.trackHeaderTrayWidth))); }

// The rows' pick bands from x 0 to `width`: each row with half a separation on either side, so
// that a point between two rows picks the nearer.
unsigned Self::DrawTrackPickBands(float width)
{
    qbtimeline::Canvas& c = *canvas_;
    const float s = float(M(metrics_.secondaryEntryHeight)), g = float(M(metrics_.trackSeparation)),
                hv = float(M(metrics_.entryVisualVideoHeight));
    // With rows of 40 and a separation of 10, r is 5. The bands run from -5 to 45, then 45 to 95
    // and so on, without gaps, and the last reaches 5 above the video row.
    const float r = float(Nint(g / 2));
    for (int k = 1; k <= 5; ++k) {
        Pickable p;
        p.objectType = Pickable::Track;
        p.subPart = kRows[k - 1].visual ? Pickable::VisualTrack : Pickable::AudibleTrack;
        p.trackIndex = kRows[k - 1].track;
        Register(p);
        const float y0 = (k - 1) * (s + g) - r;
        const float y1 = k < 5 ? k * (s + g) - r : 4 * (s + g) - r + g + hv;
        c.Quad(0, y0, width, y1, Z(c, Tracks));
    }
    c.LoadName(noName);
    return 0;
}

// ---- One track of the back plate ----

unsigned Self::DrawTrack(unsigned key, int sx, int viewWidth, PickOperationType op, bool templateLocked)
{
    // A track without a layout, or with nothing at or beyond the scroll position, draws nothing
    // and counts as success.
    const auto found = layout_.tracks.find(key);
    if (found == layout_.tracks.end()) return 0;
    const Layout::TrackMap& track = found->second;
    auto it = layout_.FirstVisible(track, sx);
    if (it == track.end()) return 0;
    qbtimeline::Canvas& c = *canvas_;
    const float s = float(M(metrics_.secondaryEntryHeight)), g = float(M(metrics_.trackSeparation));
    // These offsets must agree with the rows drawn by DrawTrackStructure. The keys count downwards
    // from the video row, so key 0 sits in the fifth row and key 4 at the bottom.
    const float rowY = key == 0 ? 4 * (s + g) : key == 1 ? 3 * (s + g) : key == 2 ? 2 * (s + g) : key == 3 ? s + g : 0;
    const bool video = key == tracksVisualizationMapVideoTrackIndex;
    const bool audible = key >= tracksVisualizationMapStandaloneAudioTrack0Index;
    // Audio keys follow the title keys in the layout map but are numbered from 1 in the play list,
    // so key 3 becomes audible track 1 and key 4 becomes 2.
    const unsigned playListTrack = video ? 0 : audible ? key - 2 : key;
    const unsigned tray = M(metrics_.trackHeaderTrayWidth);
    c.Push();
    c.Translate(0, rowY);
    QBMediaPlayerPlayListEntryVisualizationAsset asset;
    const auto first = track.begin();
    // The walk ends at the first group whose last element starts at or beyond the right edge,
    // which relies on the map being ordered by position.
    for (; it != track.end() && double(it->second.back().x) < double(sx) + viewWidth; ++it) {
        for (const Element& e : it->second) {
            // Placeholders are drawn on the video track and skipped on the title and audio tracks.
            if (!video && e.systemOwnedPlaceholder) continue;
            c.Push();
            const unsigned fetch =
                video ? playList_->GetVisualizationAssetVisual(0, e.entryIndex, M(metrics_.entryVisualVideoWidth),
                                                               M(metrics_.entryVisualVideoHeight),
                                                               QBMediaPlayerEnums::ColorSpaceBGRA,
                                                               QBMediaPlayerEnums::BitDepth8, 1, op == Color, &asset)
                : audible ? playList_->GetVisualizationAssetAudible(playListTrack, e.entryIndex, e.width,
                                                                    M(metrics_.secondaryEntryHeight),
                                                                    QBMediaPlayerEnums::ColorSpaceBGRA,
                                                                    QBMediaPlayerEnums::BitDepth8, 1, false, &asset)
                          : playList_->GetVisualizationAssetVisual(playListTrack, e.entryIndex, e.width,
                                                                   M(metrics_.secondaryEntryHeight),
                                                                   QBMediaPlayerEnums::ColorSpaceBGRA,
                                                                   QBMediaPlayerEnums::BitDepth8, 1, false, &asset);
            if (fetch) {
                // Two pops are needed, one for the entry and one for the track, or the next track
                // would start from a shifted matrix.
                c.Pop();
                c.Pop();
                return 0;  // the rest of this track is left out
            }
            // The subtraction is done in double before narrowing. A float cannot hold every whole
            // number above 16777216, so far along a long timeline the entries would otherwise
            // jitter.
            c.Translate(float(double(e.x) - sx), 0);
            if (video) {
                if (op == Color)
                    DrawEntryVisualVideoColor(&asset);
                else
                    DrawEntryVisualVideoPick(&asset, e);
                // A transition belongs to the gap before this entry, so the first one has none.
                // The index check also keeps the unsigned subtraction from wrapping.
                if (it != first && e.entryIndex > 0 &&
                    playList_->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(e.entryIndex - 1)) {
                    // Under a locked template an existing transition is still shown, but an empty
                    // slot is not, and neither can be picked.
                    if (op == Color && !(templateLocked && !asset.transitionIn))
                        DrawEntryVisualVideoTransitionColor(&asset);
                    else if (op != Color && !templateLocked)
                        DrawEntryVisualVideoTransitionPick(&asset, e);
                }
            } else if (op == Color) {
                // An entry of zero width is not painted, yet control still reaches the release
                // below.
                if (e.width != 0) {
                    const bool restricted = asset.templateLocked && asset.templateRestriction != 0;
                    const RGB& fill = audible ? (restricted ? colors_.standaloneAudioTemplateRestrictedColorFill
                                                            : colors_.standaloneAudioColorFill)
                                              : (restricted ? colors_.titleTemplateRestrictedColorFill
                                                            : colors_.titleColorFill);
                    const RGB& stroke = audible ? (restricted ? colors_.standaloneAudioTemplateRestrictedColorStroke
                                                              : colors_.standaloneAudioColorStroke)
                                                : (restricted ? colors_.titleTemplateRestrictedColorStroke
                                                              : colors_.titleColorStroke);
                    // The visible width excludes the tray and is clamped at 0, since a negative
                    // value would turn into a huge unsigned one.
                    DrawSecondaryEntryColor(e.width, unsigned(std::max(0, viewWidth - int(tray))), &asset, fill,
                                            stroke);
                }
            } else {
                DrawSecondaryEntryPick(&asset, e);
            }
            // Each successful fetch is paired with this release before the same asset variable is
            // filled again, so a new early exit above must release it too.
            playList_->ReleaseVisualizationAsset(&asset);
            c.Pop();
        }
    }
    c.Pop();
    return 0;
}
