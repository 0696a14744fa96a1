#pragma once
// The warp mesh library: a coarse grid of nodes that holds, for points of the destination
// picture, the source position to sample. Transforms move the nodes; a per-pixel cache is
// derived from them and applied to 8-bit 4:2:2 frames by bilinear interpolation. Its main use
// is removing the fisheye distortion of the maker's camera lenses.
//
// Every function takes what it is given at its word only after checking it: a mesh with fewer
// than two nodes in a direction, or a source or destination without size, is refused, and no
// cache entry ever points outside the source rows it was built for.

#include <cstdint>
#include <cstdio>

#define QB_GEOMESH_EXPORT __attribute__((visibility("default")))

extern "C" {

struct geomesh_t {
    std::uint32_t srcformat;  // a four-character code, or a small code 2, 3 or 4
    std::int32_t srcwidth, srcheight, srcstride, srcbpp;
    std::uint32_t destformat;
    std::int32_t destwidth, destheight, deststride, destbpp;
    std::int32_t meshwidth, meshheight;  // nodes per row, node rows
    std::int32_t bypass;                 // when not 0, geomesh_apply_bilinear does nothing
    float* meshx;                        // meshwidth × meshheight, row-major, in source pixels
    float* meshy;
    std::int32_t* cache;
    char signature[8];  // "GeoMesh"
    std::uint8_t meshAllocated, initialized, cacheInitialized, fourthFlag;
    // What the cache was built as (ints per entry and the format of its offsets), so that an
    // apply routine never reads a cache of another layout.
    std::int32_t cacheInts;
    std::uint32_t cacheFormat;
    std::int64_t cacheEntries;
};

// Results: 0 success; -1 refused (allocation, sizes, node counts); 128 unsupported format;
// 256 source and destination formats differ, or a wrong lens-model argument; 1 camera not in
// the lens table.
inline constexpr int kGeoMeshRefused = -1;
inline constexpr int kGeoMeshUnsupportedFormat = 128;
inline constexpr int kGeoMeshFormatMismatch = 256;

QB_GEOMESH_EXPORT geomesh_t* geomesh_create(int meshwidth, int meshheight);
QB_GEOMESH_EXPORT geomesh_t* geomesh_clone(const geomesh_t* mesh);
QB_GEOMESH_EXPORT int geomesh_copy(const geomesh_t* from, geomesh_t* to);
QB_GEOMESH_EXPORT void geomesh_destroy(geomesh_t* mesh);
QB_GEOMESH_EXPORT int geomesh_resize(geomesh_t* mesh, int meshwidth, int meshheight);
QB_GEOMESH_EXPORT int geomesh_alloc_mesh(geomesh_t* mesh);
QB_GEOMESH_EXPORT void geomesh_dealloc_mesh(geomesh_t* mesh);
QB_GEOMESH_EXPORT int geomesh_alloc_cache(geomesh_t* mesh, int intsPerEntry);
QB_GEOMESH_EXPORT void geomesh_dealloc_cache(geomesh_t* mesh);

// Sets source and destination (a stride of 0 means width × bytes per pixel) and resets the
// nodes to the identity warp: the destination laid centred over the source.
QB_GEOMESH_EXPORT int geomesh_init(geomesh_t* mesh, int srcwidth, int srcheight, int srcstride,
                                   std::uint32_t srcformat, int destwidth, int destheight, int deststride,
                                   std::uint32_t destformat);
QB_GEOMESH_EXPORT int geomesh_reinit(geomesh_t* mesh);
// Flag bits: 1 signature, 2 node arrays, 4 initialised, 8 cache built, 0x10 fourth flag.
QB_GEOMESH_EXPORT int geomesh_check(const geomesh_t* mesh, int flags);
QB_GEOMESH_EXPORT void geomesh_get_src_info(const geomesh_t* mesh, int* width, int* height, int* stride, int* bpp);
QB_GEOMESH_EXPORT void geomesh_get_dest_info(const geomesh_t* mesh, int* width, int* height, int* stride, int* bpp);

// Node access; a node outside the mesh reads as 0 and is not written.
QB_GEOMESH_EXPORT float geomesh_getx(const geomesh_t* mesh, int row, int col);
QB_GEOMESH_EXPORT float geomesh_gety(const geomesh_t* mesh, int row, int col);
QB_GEOMESH_EXPORT void geomesh_getxy(const geomesh_t* mesh, int row, int col, float* x, float* y);
QB_GEOMESH_EXPORT void geomesh_setx(geomesh_t* mesh, int row, int col, float x);
QB_GEOMESH_EXPORT void geomesh_sety(geomesh_t* mesh, int row, int col, float y);
QB_GEOMESH_EXPORT void geomesh_setxy(geomesh_t* mesh, int row, int col, float x, float y);
QB_GEOMESH_EXPORT void geomesh_dump(const geomesh_t* mesh, std::FILE* out);

// The source position of a destination point.
QB_GEOMESH_EXPORT int geomesh_interp_bilinear(const geomesh_t* mesh, float row, float col, float* x, float* y);

QB_GEOMESH_EXPORT int geomesh_cache_init_bilinear(geomesh_t* mesh);
QB_GEOMESH_EXPORT int geomesh_cache_init_bilinear_2vuy(geomesh_t* mesh);
QB_GEOMESH_EXPORT int geomesh_cache_init_bilinear_yuy2(geomesh_t* mesh);

// Warps destination rows [firstRow, endRow). The source holds srcheight rows of srcstride
// bytes, the destination destheight rows of deststride bytes. Apply calls only read the mesh,
// so several threads may warp different rows of one frame at once.
QB_GEOMESH_EXPORT int geomesh_apply_bilinear(const geomesh_t* mesh, const std::uint8_t* src, std::uint8_t* dst,
                                             int firstRow, int endRow);
QB_GEOMESH_EXPORT int geomesh_apply_bilinear_2vuy(const geomesh_t* mesh, const std::uint8_t* src, std::uint8_t* dst,
                                                  int firstRow, int endRow);
QB_GEOMESH_EXPORT int geomesh_apply_bilinear_yuy2(const geomesh_t* mesh, const std::uint8_t* src, std::uint8_t* dst,
                                                  int firstRow, int endRow);
QB_GEOMESH_EXPORT int geomesh_apply_bilinear_2vuy_yuy2(const geomesh_t* mesh, const std::uint8_t* src,
                                                       std::uint8_t* dst, int firstRow, int endRow);
// Formats the library does not warp: they do nothing and answer 0.
QB_GEOMESH_EXPORT int geomesh_apply_bilinear_separable(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int);
QB_GEOMESH_EXPORT int geomesh_apply_bilinear_422YpCbCr8(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int);
QB_GEOMESH_EXPORT int geomesh_apply_bilinear_32BGRA(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int);
QB_GEOMESH_EXPORT int geomesh_apply_bilinear_64ARGB(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int);
QB_GEOMESH_EXPORT int geomesh_apply_bilinear_RG48(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int);
QB_GEOMESH_EXPORT int geomesh_apply_bilinear_YU64(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int);
QB_GEOMESH_EXPORT int geomesh_apply_bilinear_DPX0(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int);

QB_GEOMESH_EXPORT int geomesh_transform_scale(geomesh_t* mesh, float s1, float s2);
QB_GEOMESH_EXPORT int geomesh_transform_pan(geomesh_t* mesh, float dx, float dy);
QB_GEOMESH_EXPORT int geomesh_transform_rotate(geomesh_t* mesh, float degrees);
QB_GEOMESH_EXPORT int geomesh_transform_flip_horz(geomesh_t* mesh);
QB_GEOMESH_EXPORT int geomesh_transform_flip_vert(geomesh_t* mesh);
QB_GEOMESH_EXPORT int geomesh_transform_fisheye(geomesh_t* mesh, float strength);
QB_GEOMESH_EXPORT int geomesh_transform_orthographic(geomesh_t* mesh, float strength);
QB_GEOMESH_EXPORT int geomesh_transform_stereographic(geomesh_t* mesh, float strength);
QB_GEOMESH_EXPORT int geomesh_transform_horizontal_stretch_poly(geomesh_t* mesh, float a, float b, float c);

// Zoom needed to avoid empty borders: kind 0 fill, 1 vertical, 2 horizontal. Nothing is
// written for other kinds, or when the warp leaves no inside picture to measure.
QB_GEOMESH_EXPORT int geomesh_calculate_scale(geomesh_t* mesh, int kind, float* scale);

// Lens strength of the maker's cameras, in degrees (0: no correction).
QB_GEOMESH_EXPORT int geomesh_fisheye_zorvi_calculate(int srcwidth, int srcheight, int generation, int model,
                                                      int lens, int fovMode, float* strength);
// Fisheye removal with automatic zoom; *meshVersion must be 2.
QB_GEOMESH_EXPORT int geomesh_fisheye_zorvi_adjustmesh(geomesh_t* mesh, const int* meshVersion, int fitMode,
                                                       int srcwidth, int srcheight, int generation, int model,
                                                       int lens, int fovMode);

}  // extern "C"
