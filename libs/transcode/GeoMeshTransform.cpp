// Warp mesh transforms (scale, pan, rotate, flips, lens projections, stretch), the zoom that
// avoids empty borders, and the fisheye removal of the maker's cameras with its lens table.
#include <cmath>
#include <functional>
#include <memory>

#include "libs/transcode/GeoMesh.h"

namespace {

constexpr double kPi = 3.14159;  // the lens table's strengths were measured with this value

// The null tests come first, so a null mesh or a null node array gives false instead of being
// read. Fewer than two nodes either way is refused too.
bool hasNodes(const geomesh_t* m) { return m && m->meshx && m->meshwidth >= 2 && m->meshheight >= 2; }

// Calls fn(x, y) on every node with its coordinates as offsets from the source centre.
int eachNode(geomesh_t* m, const std::function<void(double&, double&)>& fn) {
    if (!hasNodes(m)) return kGeoMeshRefused;
    const double cx = m->srcwidth / 2.0, cy = m->srcheight / 2.0;
    // Widened to 64 bits before the multiplication, so the node count cannot overflow an int.
    const std::int64_t n = std::int64_t{m->meshwidth} * m->meshheight;
    for (std::int64_t i = 0; i < n; ++i) {
        double dx = m->meshx[i] - cx, dy = m->meshy[i] - cy;
        fn(dx, dy);
        m->meshx[i] = float(cx + dx);
        m->meshy[i] = float(cy + dy);
    }
    geomesh_dealloc_cache(m);  // the cache no longer matches the nodes
    return 0;
}

// Moves each node along its radius to r × k(r, f), f the focal length that maps the
// destination half-diagonal to the strength angle.
int radial(geomesh_t* m, float strength, const std::function<double(double r, double f)>& k) {
    if (!hasNodes(m)) return kGeoMeshRefused;
    // Zero would make the tangent 0 and f infinite, so it counts as no change and leaves nodes and
    // cache alone.
    if (strength == 0) return 0;
    const double w = m->destwidth, h = m->destheight;
    // For a 1920 × 1080 destination the half-diagonal is about 1101.5, so strength 45 gives f ≈
    // 1101.5 and strength 30 gives f ≈ 1908. The sign is dropped here; a caller that gives it a
    // meaning must choose k by it.
    const double f = std::sqrt((w * w + h * h) / 4) / std::tan(std::fabs(double(strength)) * kPi / 180);
    // A strength between 90 and 180 makes the tangent negative and an empty destination makes f 0;
    // both are refused before a node has moved.
    if (!std::isfinite(f) || f <= 0) return kGeoMeshRefused;
    return eachNode(m, [&](double& dx, double& dy) {
        const double r = std::sqrt(dx * dx + dy * dy);
        // The k functions divide by r, so a node exactly at the centre would become 0/0; it stays
        // where it is.
        if (r == 0) return;
        const double factor = k(r, f);
        dx *= factor;
        dy *= factor;
    });
}

struct MeshDeleter {
    void operator()(geomesh_t* m) const { geomesh_destroy(m); }
};
using MeshPtr = std::unique_ptr<geomesh_t, MeshDeleter>;

// The cache holds cacheInts ints for each destination pixel, row by row, and a negative first int
// counts as outside the source. The cache must be built and row and col must lie within the
// destination, as neither is checked here.
bool inside(const geomesh_t* m, int row, int col) {
    return m->cache[std::int64_t{m->cacheInts} * (std::int64_t{row} * m->destwidth + col)] >= 0;
}

}  // namespace

extern "C" {

// Nodes hold source positions, so dividing their offsets enlarges the picture: with s2 = 2 a node
// 400 from the centre reads from 200. s1 acts on the height and s2 on the width.
int geomesh_transform_scale(geomesh_t* m, float s1, float s2) {
    if (s1 == 0 || s2 == 0) return kGeoMeshRefused;
    return eachNode(m, [&](double& dx, double& dy) {
        dy /= s1;
        dx /= s2;
    });
}

// The amount is added to the position that is read, so on an unflipped mesh a positive px moves
// the picture to the left.
int geomesh_transform_pan(geomesh_t* m, float px, float py) {
    return eachNode(m, [&](double& dx, double& dy) {
        dx += px;
        dy += py;
    });
}

int geomesh_transform_rotate(geomesh_t* m, float degrees) {
    const double t = degrees * kPi / 180, c = std::cos(t), s = std::sin(t);
    return eachNode(m, [&](double& dx, double& dy) {
        // Both results are taken from the old offsets before either is stored, since dx and dy are
        // references to them.
        const double x = dx * c - dy * s, y = dy * c + dx * s;
        dx = x;
        dy = y;
    });
}

int geomesh_transform_flip_horz(geomesh_t* m) {
    // x becomes width - x: the offset from the centre changes sign.
    return eachNode(m, [](double& dx, double&) { dx = -dx; });
}

int geomesh_transform_flip_vert(geomesh_t* m) {
    return eachNode(m, [](double&, double& dy) { dy = -dy; });
}

// A negative strength pulls nodes towards the centre, a positive one pushes them out by the
// reciprocal factor. At r = f these are atan(1) ≈ 0.785 and 1.273. The factors are reciprocal only
// at the same radius, so applying one strength and then its opposite does not restore the mesh.
int geomesh_transform_fisheye(geomesh_t* m, float strength) {
    if (strength < 0) return radial(m, strength, [](double r, double f) { return f * std::atan(r / f) / r; });
    return radial(m, strength, [](double r, double f) { return r / (f * std::atan(r / f)); });
}

// The factor equals sqrt(1 + (r/f)²), about 1.414 at r = f. The sign of the strength has no
// effect.
int geomesh_transform_orthographic(geomesh_t* m, float strength) {
    return radial(m, strength, [](double r, double f) { return r / (f * std::sin(std::atan(r / f))); });
}

// At r = f the factor is 1 / (2 × tan(22.5°)) ≈ 1.207; here too the sign of the strength has no
// effect.
int geomesh_transform_stereographic(geomesh_t* m, float strength) {
    return radial(m, strength, [](double r, double f) { return r / (2 * f * std::tan(std::atan(r / f) / 2)); });
}

// Shifts x in proportion to its distance from the vertical centre line, by a polynomial in p, the
// height from -0.5 at the top to 0.5 at the bottom. With w = 1920, a = 0.21 and b = c = 0, the top
// row's x = 0 becomes 1920 × 0.21 × 0.25 = 100.8 and x = 1920 becomes 1819.2, while the middle row
// stays.
int geomesh_transform_horizontal_stretch_poly(geomesh_t* m, float a, float b, float c) {
    if (!hasNodes(m) || m->srcwidth <= 0 || m->srcheight <= 0) return kGeoMeshRefused;
    const double w = m->srcwidth, h = m->srcheight;
    const std::int64_t n = std::int64_t{m->meshwidth} * m->meshheight;
    for (std::int64_t i = 0; i < n; ++i) {
        const double x = m->meshx[i], p = m->meshy[i] / h - 0.5;
        m->meshx[i] = float(x - (2 * x / w - 1) * w * (a * p * p + b * p + c));
    }
    geomesh_dealloc_cache(m);
    return 0;
}

// Kind 2 fits the width along the centre row, kind 1 the height along the centre column, and kind
// 0 a whole rectangle. *scale is written only when a fit is found, yet the return is 0 either way,
// so the caller must set it beforehand.
int geomesh_calculate_scale(geomesh_t* m, int kind, float* scale) {
    if (!m || !scale) return kGeoMeshRefused;
    if (kind < 0 || kind > 2) return 0;
    if (geomesh_cache_init_bilinear_yuy2(m) != 0) return kGeoMeshRefused;
    const int w = m->destwidth, h = m->destheight, cx = w / 2, cy = h / 2;
    // A warp whose centre falls outside the source leaves nothing to measure; no zoom is
    // written then (the run would otherwise be empty and the division by zero).
    if (kind == 2 || kind == 1) {
        const int length = kind == 2 ? w : h, centre = kind == 2 ? cx : cy;
        auto in = [&](int k) { return kind == 2 ? inside(m, cy, k) : inside(m, k, cx); };
        // These defaults stand when a scan meets no outside pixel. Otherwise n and e are the
        // nearest outside pixels on each side: with length 100, n = 9 and e = 90 the zoom is 100 /
        // 81 ≈ 1.235.
        int n = 0, e = length;
        for (int k = centre; k >= 0; --k)
            if (!in(k)) {
                n = k;
                break;
            }
        for (int k = centre; k < length; ++k)
            if (!in(k)) {
                e = k;
                break;
            }
        if (e - n <= 0) return 0;
        *scale = float(double(length) / (e - n));
        return 0;
    }
    // Tries rectangles of the frame's proportions from the full frame inwards and takes the first
    // whose border lies inside the source; the interior is not tested. For 1920 × 1080 and k = 90,
    // a is 160 and the zoom is 1080 / (1080 - 180 - 2) ≈ 1.203.
    for (int k = 0; k < h / 2; ++k) {
        const int a = int(double(w) / h * k);
        const int top = k, bottom = h - 1 - k, left = a, right = w - 1 - a;
        if (left > right || top > bottom) break;
        bool whole = true;
        for (int col = left; whole && col <= right; ++col) whole = inside(m, top, col) && inside(m, bottom, col);
        for (int row = top; whole && row <= bottom; ++row) whole = inside(m, row, left) && inside(m, row, right);
        if (whole) {
            // With an even h the innermost rectangle brings this to 0, as 1080 - 2 × 539 - 2 does,
            // so it must be caught before the division.
            if (h - 2 * k - 2 <= 0) return 0;
            *scale = float(double(h) / (h - 2 * k - 2));
            return 0;
        }
    }
    return 0;
}

// Returns 1 for a combination the table does not know. A known one without an entry for the size
// returns 0 with strength 0, meaning nothing to correct. Strengths are magnitudes; the mesh code
// below negates them.
int geomesh_fisheye_zorvi_calculate(int w, int h, int generation, int model, int /*lens*/, int mode,
                                    float* strength) {
    float s = 0;
    int result = 0;
    auto size = [&](int sw, int sh) { return w == sw && h == sh; };
    // The default -1 matches no real frame height, so one argument tests one height.
    auto height = [&](int a, int b = -1) { return h == a || h == b; };
    if (generation == 1) {
        if (size(2592, 1944)) s = 54.0f;
    } else if (generation == 2) {
        if (mode < 0) result = 1;
        else if (mode == 2) s = height(1080) ? 30.0f : 0;
        else if (mode == 1) {
            if (size(3200, 2400)) s = 48.0f;
            else if (size(2592, 1944)) s = 41.0f;
            else if (height(1080)) s = 43.0f;
        } else if (mode == 0) {
            if (size(3840, 2880)) s = 54.0f;
            else if (size(2592, 1944)) s = 53.4f;
            else if (height(720, 960)) s = 50.0f;
            else if (height(1080)) s = 49.0f;
            else if (height(480)) s = 44.0f;
        }
    } else if (generation == 3 && model >= 0 && mode >= 0) {
        switch (model) {
        case 1:
        case 9:
            // These modes are recognised but need no correction, unlike other nonzero modes, which
            // are reported as unknown.
            if (mode == 1 || mode == 2) s = 0;
            else if (mode != 0) result = 1;
            else if (size(2592, 1944) || height(960)) s = 52.0f;
            else if (height(480, 720)) s = 49.5f;
            else if (height(1080)) s = 41.0f;
            break;
        case 2:
            if (mode == 2) s = 30.0f;
            else if (mode == 1) s = size(3200, 2400) ? 45.0f : size(2592, 1944) ? 40.0f : 43.0f;
            else if (mode != 0) result = 1;
            else if (size(3840, 2880) || size(2592, 1944)) s = 49.0f;
            else if (height(720, 960)) s = 50.0f;
            else if (height(1080)) s = 49.0f;
            else if (height(480)) s = 44.0f;
            break;
        case 3:
            // In mode 0 the exact sizes must stay ahead of the closing test for 1080 lines or
            // more: 4096 × 2160 gets 50 and would otherwise get 48.
            if (mode == 2) s = 33.0f;
            else if (mode == 1) {
                if (size(3000, 2250) || size(2560, 1920) || height(1080)) s = 42.0f;
                else if (height(720)) s = 43.0f;
            } else if (mode != 0) result = 1;
            else if (size(4000, 3000)) s = 52.0f;
            else if (size(3000, 2250) || size(4096, 2160)) s = 50.0f;
            else if (size(3840, 2160)) s = 48.0f;
            else if (height(1524)) s = 46.0f;
            else if (size(2716, 1440)) s = 50.5f;
            else if (size(1920, 1440) || height(960)) s = 51.0f;
            else if (h >= 1080 || height(480, 720)) s = 48.0f;
            break;
        case 10:
            if (mode == 2) s = 30.0f;
            else if (mode == 1) s = size(3200, 2400) ? 45.0f : 41.0f;
            else if (mode != 0) result = 1;
            else if (size(3680, 2760)) s = 49.0f;
            else if (size(3072, 2304)) s = 48.0f;
            else if (size(2592, 1944)) s = 46.0f;
            else if (height(720)) s = 50.0f;
            else if (height(960, 1080)) s = 49.0f;
            else if (height(480)) s = 48.0f;
            break;
        case 11:
            if (mode == 0) {
                if (size(4000, 3000) || size(3000, 2250) || size(1920, 1440)) s = 51.0f;
                else if (size(4096, 2160) || size(2704, 1440)) s = 49.0f;
                else if (size(3840, 2160) || size(2716, 1440) || height(1524)) s = 47.5f;
                else if (h >= 1080) s = 48.0f;
                else if (height(480)) s = 48.2f;
                else if (height(720)) s = 47.4f;
                else if (height(960)) s = 51.5f;
            } else if (mode == 1) {
                if (size(3000, 2250)) s = 44.0f;
                else if (size(2560, 1920)) s = 43.0f;
                else if (height(720, 1080)) s = 41.0f;
                else if (height(1440, 1524)) s = 38.0f;
            } else if (mode == 2) {
                s = 31.0f;
            } else if (mode == 3) {
                if (height(720)) s = 49.2f;
                else if (height(1080)) s = 49.0f;
            } else {
                result = 1;
            }
            break;
        default: result = 1;
        }
    } else {
        result = 1;
    }
    if (result != 0) s = 0;
    if (strength) *strength = s;
    return result;
}

// Finds the zoom on a copy, then applies zoom and lens correction to m. Results are OR-ed and
// later steps still run after a failure, so a nonzero return can come with a changed mesh.
int geomesh_fisheye_zorvi_adjustmesh(geomesh_t* m, const int* meshVersion, int fitMode, int w, int h,
                                     int generation, int model, int lens, int mode) {
    if (!meshVersion || *meshVersion != 2) return kGeoMeshFormatMismatch;
    if (!hasNodes(m)) return kGeoMeshRefused;
    float strength = 0;
    const int found = geomesh_fisheye_zorvi_calculate(w, h, generation, model, lens, mode, &strength);
    // Nothing to correct: the mesh stays untouched and the lookup's own result is passed on.
    if (std::fabs(strength) <= 0.1f) return found;
    int result = found;
    MeshPtr probe(geomesh_clone(m));
    if (!probe) return kGeoMeshRefused;
    // Stays 1 if the fit writes nothing.
    float s = 1;
    if (mode == 3) {
        // The radial step works on the nodes as they stand, so the order of scale and lens matters
        // and must be the same for the probe and for m.
        result |= geomesh_transform_scale(probe.get(), 1.33f, 1);
        result |= geomesh_transform_fisheye(probe.get(), -strength);
        result |= geomesh_transform_scale(probe.get(), 0.5f, 0.5f);
    } else {
        result |= geomesh_reinit(probe.get());
        result |= geomesh_transform_scale(probe.get(), 0.5f, 0.5f);
        result |= geomesh_transform_fisheye(probe.get(), -strength);
    }
    result |= geomesh_calculate_scale(probe.get(), fitMode, &s);
    probe.reset();
    // The fit was measured on a probe already scaled by 0.5, so both are combined: a fit of 1.6
    // gives m a scale of 0.8.
    s *= 0.5f;
    if (mode == 3) {
        result |= geomesh_transform_scale(m, 1.33f, 1);
        result |= geomesh_transform_fisheye(m, -strength);
        result |= geomesh_transform_scale(m, s, s);
        result |= geomesh_transform_horizontal_stretch_poly(m, 0.21f, 0, 0);
    } else {
        result |= geomesh_transform_scale(m, s, s);
        result |= geomesh_transform_fisheye(m, -strength);
    }
    return result;
}

}  // extern "C"
