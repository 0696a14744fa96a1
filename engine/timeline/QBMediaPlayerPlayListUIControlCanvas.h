#pragma once
// What the timeline's traversals draw on. One drawing code serves both passes: in colour the
// primitives go to OpenGL, in a pick pass they are tested in software against the pick square
// and hits are kept per pick name as OpenGL's selection mode would keep them (a record per run
// of one name, with the greatest depth of its hits). Only translations are needed, so the frame
// is kept here and applied to the vertices.

#include <array>
#include <cstdint>
#include <vector>

namespace qbtimeline {

struct PickHit {
    unsigned name = 0;
    double maxDepth = 0.0;  // 0 nearest, 1 farthest
};

class Canvas {
public:
    // A colour canvas.
    Canvas() = default;
    // A pick canvas: the square w × h centred on (x, y) of the surface.
    Canvas(float x, float y, float w, float h);
    // A pick canvas that hands its primitives and names to OpenGL's selection mode instead (the
    // reference the software test is checked against); the caller sets the mode up.
    struct SelectionMode {};
    explicit Canvas(SelectionMode) : picking_(true), glSelect_(true) {}

    bool Picking() const { return picking_; }

    // ---- Frame ----
    void Push() { stack_.push_back({tx_, ty_}); }
    void Pop();
    void LoadIdentity() { tx_ = ty_ = 0.0f; }
    void Translate(float dx, float dy)
    {
        tx_ += dx;
        ty_ += dy;
    }
    float X() const { return tx_; }
    float Y() const { return ty_; }

    // ---- State (nothing in a pick pass) ----
    void Color(float r, float g, float b, float a = 1.0f);
    void BlendReplace();  // blending on with (one, zero)
    void BlendAlpha();    // blending on with (source alpha, one minus source alpha)
    void BlendInvert();   // (one minus destination colour, one minus source colour)
    void BlendOff();
    void Texturing(bool on);
    void LineWidth(float w);

    // ---- Names (pick pass only) ----
    void LoadName(unsigned name);

    // ---- Primitives ----
    void Quad(float x0, float y0, float x1, float y1, float z);
    // Bottom corners in one colour, top corners in another.
    void QuadVertical(float x0, float y0, float x1, float y1, float z, const float* bottom, const float* top, float alpha);
    // Alpha rising from left to right.
    void QuadHorizontalAlpha(float x0, float y0, float x1, float y1, float z, const float* rgb, float a0, float a1);
    // Texture coordinates: s0/s1 left/right, tBottom/tTop.
    void TexturedQuad(float x0, float y0, float x1, float y1, float z, float s0, float s1, float tBottom, float tTop);
    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, float z);
    void LineLoop(const std::vector<std::array<float, 2>>& points, float z);
    void Line(float x0, float y0, float x1, float y1, float z);

    // ---- Pick results ----
    // Hit records in the order OpenGL would write them; at most 128 (its 512-word buffer).
    const std::vector<PickHit>& Hits();
    // The least greatest depth among named records, the earlier on a tie; 0 for none.
    unsigned Choice();

private:
    void Hit(float z);
    void Flush();
    bool HitsRect(float x0, float y0, float x1, float y1) const;
    bool HitsTriangle(float x0, float y0, float x1, float y1, float x2, float y2) const;

    bool picking_ = false;
    bool glSelect_ = false;
    float tx_ = 0.0f, ty_ = 0.0f;
    std::vector<std::array<float, 2>> stack_;
    // Pick square.
    float px0_ = 0, py0_ = 0, px1_ = 0, py1_ = 0;
    unsigned name_ = 0;
    bool hit_ = false;
    double depth_ = 0.0;
    bool overflow_ = false;
    std::vector<PickHit> hits_;
};

}  // namespace qbtimeline
