// The warp mesh library: the identity warp, the lens table, the zoom to fill, and the refusals
// that keep bad node counts, flipped meshes and huge destinations from reading or writing
// outside their buffers.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "libs/runtime/FourCC.h"
#include "libs/transcode/GeoMesh.h"

namespace {

using qb::runtime::fourCC;

struct Mesh {
    geomesh_t* m;
    explicit Mesh(int w = 40, int h = 30) : m(geomesh_create(w, h)) {}
    ~Mesh() { geomesh_destroy(m); }
};

// A 2vuy picture whose every byte differs from its neighbours.
std::vector<std::uint8_t> pattern(int w, int h) {
    std::vector<std::uint8_t> p(std::size_t(w) * h * 2);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = std::uint8_t((i * 37 + i / (2 * w) * 11) & 0xFF);
    return p;
}

TEST(GeoMesh, IdentityWarpReproducesTheSourceBesideTheOutsideEdges) {
    const int w = 96, h = 54;
    Mesh mesh;
    ASSERT_EQ(geomesh_init(mesh.m, w, h, 0, fourCC("2vuy"), w, h, 0, fourCC("2vuy")), 0);
    ASSERT_EQ(geomesh_cache_init_bilinear_2vuy(mesh.m), 0);
    const auto src = pattern(w, h);
    std::vector<std::uint8_t> dst(src.size(), 0x55);
    ASSERT_EQ(geomesh_apply_bilinear(mesh.m, src.data(), dst.data(), 0, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w * 2 + 2 * x;
            if (x == w - 1 || y >= h - 2) {
                ASSERT_EQ(dst[i], 0x80) << x << "," << y;
                ASSERT_EQ(dst[i + 1], 0x00) << x << "," << y;
            } else {
                ASSERT_EQ(dst[i], src[i]) << x << "," << y;
                ASSERT_EQ(dst[i + 1], src[i + 1]) << x << "," << y;
            }
        }
}

TEST(GeoMesh, LensTable) {
    struct Case {
        int w, h, generation, model, mode;
        float strength;
        int result;
    };
    const Case cases[] = {
        {1920, 1080, 3, 2, 0, 49.0f, 0}, {1920, 1080, 2, 0, 3, 0.0f, 0},   {1920, 1080, 4, 0, 0, 0.0f, 1},
        {2592, 1944, 1, 7, 9, 54.0f, 0}, {1280, 720, 2, 0, 0, 50.0f, 0},   {1920, 1080, 3, 9, 0, 41.0f, 0},
        {1920, 1080, 3, 9, 1, 0.0f, 0},  {1920, 1080, 3, 9, 5, 0.0f, 1},   {2716, 1440, 3, 3, 0, 50.5f, 0},
        {2704, 1524, 3, 3, 0, 46.0f, 0}, {3840, 2160, 3, 11, 0, 47.5f, 0}, {1280, 960, 3, 11, 0, 51.5f, 0},
        {1280, 720, 3, 11, 3, 49.2f, 0}, {1280, 720, 3, 11, 4, 0.0f, 1},   {1280, 720, 3, 4, 0, 0.0f, 1},
        {1280, 720, 3, -1, 0, 0.0f, 1},  {1280, 720, 2, 0, -1, 0.0f, 1},   {1280, 720, 3, 10, 1, 41.0f, 0},
    };
    for (const Case& c : cases) {
        float s = -99;
        EXPECT_EQ(geomesh_fisheye_zorvi_calculate(c.w, c.h, c.generation, c.model, 0, c.mode, &s), c.result)
            << c.w << "x" << c.h << " " << c.generation << "/" << c.model << "/" << c.mode;
        EXPECT_FLOAT_EQ(s, c.strength) << c.w << "x" << c.h << " " << c.generation << "/" << c.model << "/" << c.mode;
    }
}

TEST(GeoMesh, AdjustmentWithoutStrengthOrWithAnotherVersionLeavesTheMesh) {
    Mesh mesh, untouched;
    geomesh_init(mesh.m, 640, 480, 0, fourCC("2vuy"), 640, 480, 0, fourCC("2vuy"));
    geomesh_copy(mesh.m, untouched.m);
    const int version2 = 2, version1 = 1;
    EXPECT_EQ(geomesh_fisheye_zorvi_adjustmesh(mesh.m, &version2, 0, 640, 480, 3, 9, 0, 1), 0);
    EXPECT_EQ(geomesh_fisheye_zorvi_adjustmesh(mesh.m, &version1, 0, 1920, 1080, 3, 2, 0, 0), 256);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) ASSERT_EQ(geomesh_getx(mesh.m, r, c), geomesh_getx(untouched.m, r, c));

    // With strength the corners sample nearer the centre (removal and zoom).
    EXPECT_EQ(geomesh_fisheye_zorvi_adjustmesh(mesh.m, &version2, 0, 640, 480, 2, 0, 0, 0), 0);
    EXPECT_GT(geomesh_getx(mesh.m, 0, 0), geomesh_getx(untouched.m, 0, 0) + 10);
    EXPECT_GT(geomesh_gety(mesh.m, 0, 0), geomesh_gety(untouched.m, 0, 0) + 10);
    ASSERT_EQ(geomesh_cache_init_bilinear_2vuy(mesh.m), 0);
}

TEST(GeoMesh, TransformsMoveNodesAboutTheSourceCentre) {
    Mesh mesh;
    geomesh_init(mesh.m, 200, 100, 0, fourCC("2vuy"), 200, 100, 0, fourCC("2vuy"));
    geomesh_transform_scale(mesh.m, 2, 2);
    EXPECT_FLOAT_EQ(geomesh_getx(mesh.m, 0, 0), 50.0f);
    EXPECT_FLOAT_EQ(geomesh_gety(mesh.m, 0, 0), 25.0f);
    geomesh_transform_flip_horz(mesh.m);
    geomesh_transform_flip_vert(mesh.m);
    EXPECT_FLOAT_EQ(geomesh_getx(mesh.m, 0, 0), 150.0f);
    EXPECT_FLOAT_EQ(geomesh_gety(mesh.m, 0, 0), 75.0f);
    geomesh_transform_pan(mesh.m, -10, 5);
    EXPECT_FLOAT_EQ(geomesh_getx(mesh.m, 0, 0), 140.0f);
    geomesh_transform_rotate(mesh.m, 180);
    EXPECT_NEAR(geomesh_getx(mesh.m, 0, 0), 60.0f, 0.01);
    EXPECT_NEAR(geomesh_gety(mesh.m, 0, 0), 20.0f, 0.01);
}

TEST(GeoMesh, RefusesWhatItCannotWorkOn) {
    // Fewer than two nodes a side cannot be interpolated.
    for (auto [w, h] : {std::pair{1, 30}, std::pair{40, 1}, std::pair{0, 0}}) {
        Mesh thin(w, h);
        ASSERT_NE(thin.m, nullptr);
        EXPECT_EQ(geomesh_check(thin.m, 2), 8);
        EXPECT_EQ(geomesh_init(thin.m, 64, 32, 0, fourCC("2vuy"), 64, 32, 0, fourCC("2vuy")), -1);
        EXPECT_EQ(geomesh_cache_init_bilinear_2vuy(thin.m), -1);
        float x = 0, y = 0;
        EXPECT_EQ(geomesh_interp_bilinear(thin.m, 3, 3, &x, &y), -1);
    }
    // Meshes of other node counts are not copied.
    Mesh a(40, 30), b(20, 15);
    geomesh_init(a.m, 64, 32, 0, fourCC("2vuy"), 64, 32, 0, fourCC("2vuy"));
    geomesh_init(b.m, 32, 16, 0, fourCC("YUY2"), 32, 16, 0, fourCC("YUY2"));
    EXPECT_EQ(geomesh_copy(a.m, b.m), -1);
    EXPECT_EQ(b.m->srcwidth, 32);
    // Formats: source and destination must agree, and only 4:2:2 8-bit is warped.
    Mesh mixed;
    geomesh_init(mixed.m, 64, 32, 0, fourCC("2vuy"), 64, 32, 0, fourCC("YUY2"));
    std::vector<std::uint8_t> buffer(64 * 32 * 2);
    EXPECT_EQ(geomesh_apply_bilinear(mixed.m, buffer.data(), buffer.data(), 0, 32), 256);
    Mesh bgra;
    geomesh_init(bgra.m, 16, 16, 0, fourCC("BGRA"), 16, 16, 0, fourCC("BGRA"));
    EXPECT_EQ(geomesh_apply_bilinear(bgra.m, buffer.data(), buffer.data(), 0, 16), 128);
    // A cache whose size needs more than 32 bits is refused, not allocated short.
    Mesh huge;
    huge.m->destwidth = 65536;
    huge.m->destheight = 65537;
    EXPECT_EQ(geomesh_alloc_cache(huge.m, 4), -1);
    EXPECT_EQ(huge.m->cache, nullptr);
}

TEST(GeoMesh, MirroredMeshReadsOnlyInsideTheSource) {
    // A flip puts the last output column on the first source pixels, where the chroma pair
    // before the sample does not exist; ASan reports any read before the buffer.
    const int w = 32, h = 16;
    Mesh mesh;
    geomesh_init(mesh.m, w, h, 0, fourCC("2vuy"), w, h, 0, fourCC("2vuy"));
    geomesh_transform_flip_horz(mesh.m);
    geomesh_transform_pan(mesh.m, -1, 0);  // x = w - 1 - column: the mirror image
    ASSERT_EQ(geomesh_cache_init_bilinear_2vuy(mesh.m), 0);
    const auto pixels = pattern(w, h);
    std::vector<std::uint8_t> src(pixels.size());
    std::copy(pixels.begin(), pixels.end(), src.begin());
    std::vector<std::uint8_t> dst(src.size());
    ASSERT_EQ(geomesh_apply_bilinear_2vuy(mesh.m, src.data(), dst.data(), 0, h), 0);
    for (int y = 0; y < h - 2; ++y)
        for (int x = 1; x < w; ++x)  // column 0 samples x = w - 1, which lies outside
            ASSERT_EQ(dst[std::size_t(y) * w * 2 + 2 * x + 1], src[std::size_t(y) * w * 2 + 2 * (w - 1 - x) + 1])
                << x << "," << y;
    Mesh yuy2;
    geomesh_init(yuy2.m, w, h, 0, fourCC("YUY2"), w, h, 0, fourCC("YUY2"));
    geomesh_transform_flip_horz(yuy2.m);
    geomesh_transform_pan(yuy2.m, -1, 0);
    ASSERT_EQ(geomesh_cache_init_bilinear_yuy2(yuy2.m), 0);
    ASSERT_EQ(geomesh_apply_bilinear(yuy2.m, src.data(), dst.data(), 0, h), 0);
}

TEST(GeoMesh, ZoomToFill) {
    // Identity with a wider source: the whole centre row is inside.
    Mesh wide;
    geomesh_init(wide.m, 200, 100, 0, fourCC("2vuy"), 100, 100, 0, fourCC("2vuy"));
    float s = -1;
    ASSERT_EQ(geomesh_calculate_scale(wide.m, 2, &s), 0);
    EXPECT_FLOAT_EQ(s, 1.0f);
    // Shrunk to half, a quarter of each side is outside: zoom two.
    Mesh half;
    geomesh_init(half.m, 100, 100, 0, fourCC("2vuy"), 100, 100, 0, fourCC("2vuy"));
    geomesh_transform_scale(half.m, 0.5f, 0.5f);
    ASSERT_EQ(geomesh_calculate_scale(half.m, 2, &s), 0);
    EXPECT_NEAR(s, 2.0f, 0.05);
    ASSERT_EQ(geomesh_calculate_scale(half.m, 0, &s), 0);
    EXPECT_GT(s, 2.0f);  // the fill measure keeps a row of margin
    EXPECT_LT(s, 2.3f);
    // Moved wholly off the source there is nothing to measure: no zoom, no division by zero.
    Mesh gone;
    geomesh_init(gone.m, 100, 100, 0, fourCC("2vuy"), 100, 100, 0, fourCC("2vuy"));
    geomesh_transform_pan(gone.m, 1000, 1000);
    for (int kind : {0, 1, 2}) {
        s = -1;
        EXPECT_EQ(geomesh_calculate_scale(gone.m, kind, &s), 0);
        EXPECT_EQ(s, -1) << kind;
    }
}

}  // namespace
