// Colour primitives in OpenGL immediate mode, pick primitives against the pick square.
#include "engine/timeline/QBMediaPlayerPlayListUIControlCanvas.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace qbtimeline {

namespace {
constexpr std::size_t kMaxHitRecords = 512 / 4;  // count, two depths and one name each

// A vertex's window depth under the control's projection (orthographic, near -1, far 1): a
// larger z is nearer.
double Depth(float z) { return (1.0 - double(z)) * 0.5; }
}  // namespace

Canvas::Canvas(float x, float y, float w, float h)
    : picking_(true), px0_(x - w / 2), py0_(y - h / 2), px1_(x + w / 2), py1_(y + h / 2)
{
}

void Canvas::Pop()
{
    // An unmatched Pop leaves the translation as it is.
    if (stack_.empty()) return;
    tx_ = stack_.back()[0];
    ty_ = stack_.back()[1];
    stack_.pop_back();
}

void Canvas::Color(float r, float g, float b, float a)
{
    if (!picking_) glColor4f(r, g, b, a);
}

void Canvas::BlendReplace()
{
    if (picking_) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
}

void Canvas::BlendAlpha()
{
    if (picking_) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void Canvas::BlendInvert()
{
    if (picking_) return;
    glEnable(GL_BLEND);
    // The result is source * (1 - destination) + destination * (1 - source), so a white source
    // turns 0.2 into 0.8, and black leaves the destination unchanged.
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR);
}

void Canvas::BlendOff()
{
    if (picking_) return;
    // Restores OpenGL's default blend function as well as switching blending off.
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
}

void Canvas::Texturing(bool on)
{
    if (picking_) return;
    if (on) {
        glEnable(GL_TEXTURE_2D);
        // The texture's own colour and alpha replace the current colour, so Color does not tint
        // textured quads.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

void Canvas::LineWidth(float w)
{
    if (!picking_) glLineWidth(w);
}

void Canvas::LoadName(unsigned name)
{
    if (glSelect_) {
        glLoadName(name);
        return;
    }
    if (!picking_) return;
    // Pending hits belong to the old name and must be stored before it changes. Loading the same
    // name again therefore also starts a new record.
    Flush();
    name_ = name;
}

void Canvas::Hit(float z)
{
    const double d = Depth(z);
    // hit_ tells whether depth_ holds a value from this run. Hits at z 0.5 and z 0 have depths
    // 0.25 and 0.5, and 0.5 is kept.
    if (!hit_ || d > depth_) depth_ = d;
    hit_ = true;
}

void Canvas::Flush()
{
    if (!hit_) return;
    // Once the list is full, further records are dropped and only the flag remembers them.
    if (hits_.size() < kMaxHitRecords)
        hits_.push_back({name_, depth_});
    else
        overflow_ = true;
    hit_ = false;
}

bool Canvas::HitsRect(float x0, float y0, float x1, float y1) const
{
    // Corners may come in either order. The comparison below includes the edges, so merely
    // touching the square counts as a hit.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return x0 <= px1_ && px0_ <= x1 && y0 <= py1_ && py0_ <= y1;
}

bool Canvas::HitsTriangle(float x0, float y0, float x1, float y1, float x2, float y2) const
{
    // Separating axes: the square's two and the triangle's three edge normals.
    if (std::max({x0, x1, x2}) < px0_ || std::min({x0, x1, x2}) > px1_) return false;
    if (std::max({y0, y1, y2}) < py0_ || std::min({y0, y1, y2}) > py1_) return false;
    const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const float cx[4] = {px0_, px1_, px1_, px0_}, cy[4] = {py0_, py0_, py1_, py1_};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const float nx = ys[j] - ys[i], ny = xs[i] - xs[j];
        // The sign shows on which side of the edge the third corner lies, so either winding works.
        const float side = nx * (xs[k] - xs[i]) + ny * (ys[k] - ys[i]);
        bool allOutside = true;
        for (int c = 0; c < 4 && allOutside; ++c) {
            const float v = nx * (cx[c] - xs[i]) + ny * (cy[c] - ys[i]);
            if (side > 0 ? v >= 0 : v <= 0) allOutside = false;
        }
        // All four square corners lie strictly beyond this edge. For the triangle (0,0), (10,0),
        // (0,10) and a square from 8 to 9 on both axes, the bounds overlap, but the slanted edge
        // gives side -100 and only positive corner values, hence no hit.
        if (allOutside) return false;
    }
    return true;
}

void Canvas::Quad(float x0, float y0, float x1, float y1, float z)
{
    // The translation comes first because the pick square is in surface coordinates.
    x0 += tx_, x1 += tx_, y0 += ty_, y1 += ty_;
    // Only the software pass stops here; in selection mode the vertices go on to OpenGL, which
    // records the hits itself.
    if (picking_ && !glSelect_) {
        if (HitsRect(x0, y0, x1, y1)) Hit(z);
        return;
    }
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
}

void Canvas::QuadVertical(float x0, float y0, float x1, float y1, float z, const float* bottom, const float* top,
                          float alpha)
{
    // Delegates before translating, since Quad adds the translation itself; doing it afterwards
    // would shift the shape twice.
    if (picking_) return Quad(x0, y0, x1, y1, z);
    x0 += tx_, x1 += tx_, y0 += ty_, y1 += ty_;
    glBegin(GL_QUADS);
    glColor4f(bottom[0], bottom[1], bottom[2], alpha);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    // A colour applies to the vertices that follow it, so the order of calls makes the gradient.
    // The top colour stays current afterwards.
    glColor4f(top[0], top[1], top[2], alpha);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
}

void Canvas::QuadHorizontalAlpha(float x0, float y0, float x1, float y1, float z, const float* rgb, float a0, float a1)
{
    if (picking_) return Quad(x0, y0, x1, y1, z);
    x0 += tx_, x1 += tx_, y0 += ty_, y1 += ty_;
    glBegin(GL_QUADS);
    glColor4f(rgb[0], rgb[1], rgb[2], a0);
    glVertex3f(x0, y0, z);
    glColor4f(rgb[0], rgb[1], rgb[2], a1);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    // Back to the left alpha for the fourth corner, which sits above the first.
    glColor4f(rgb[0], rgb[1], rgb[2], a0);
    glVertex3f(x0, y1, z);
    glEnd();
}

void Canvas::TexturedQuad(float x0, float y0, float x1, float y1, float z, float s0, float s1, float tBottom,
                          float tTop)
{
    if (picking_) return Quad(x0, y0, x1, y1, z);
    x0 += tx_, x1 += tx_, y0 += ty_, y1 += ty_;
    glBegin(GL_QUADS);
    glTexCoord2f(s0, tBottom);
    glVertex3f(x0, y0, z);
    glTexCoord2f(s1, tBottom);
    glVertex3f(x1, y0, z);
    glTexCoord2f(s1, tTop);
    glVertex3f(x1, y1, z);
    glTexCoord2f(s0, tTop);
    glVertex3f(x0, y1, z);
    glEnd();
}

void Canvas::Triangle(float x0, float y0, float x1, float y1, float x2, float y2, float z)
{
    x0 += tx_, x1 += tx_, x2 += tx_, y0 += ty_, y1 += ty_, y2 += ty_;
    // Same split as in Quad: software test, or real vertices for drawing and selection mode.
    if (picking_ && !glSelect_) {
        if (HitsTriangle(x0, y0, x1, y1, x2, y2)) Hit(z);
        return;
    }
    glBegin(GL_TRIANGLES);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x2, y2, z);
    glEnd();
}

void Canvas::LineLoop(const std::vector<std::array<float, 2>>& points, float z)
{
    if (picking_) return;  // outlines are never picked
    glBegin(GL_LINE_LOOP);
    for (const auto& p : points) glVertex3f(p[0] + tx_, p[1] + ty_, z);
    glEnd();
}

void Canvas::Line(float x0, float y0, float x1, float y1, float z)
{
    // Lines produce no hits, so whatever must be clickable needs a quad or triangle.
    if (picking_) return;
    glBegin(GL_LINES);
    glVertex3f(x0 + tx_, y0 + ty_, z);
    glVertex3f(x1 + tx_, y1 + ty_, z);
    glEnd();
}

const std::vector<PickHit>& Canvas::Hits()
{
    // The last run has no following LoadName to store it, so it is closed here. In selection mode
    // the list stays empty, because OpenGL holds the records.
    Flush();
    return hits_;
}

unsigned Canvas::Choice()
{
    unsigned choice = 0;
    double best = 0.0;
    for (const PickHit& h : Hits()) {
        if (h.name == 0) continue;
        // A choice of 0 can mean "none yet" because unnamed records were skipped. The strict
        // comparison keeps the earlier of equals: depths 0.5, 0.25, 0.25 select the second record.
        if (choice == 0 || h.maxDepth < best) {
            choice = h.name;
            best = h.maxDepth;
        }
    }
    return choice;
}

}  // namespace qbtimeline
