// The warp mesh: its record, node access, interpolation, pixel caches and the apply routines.
// The transforms and the lens table are in GeoMeshTransform.cpp.
#include "libs/transcode/GeoMesh.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "libs/runtime/FourCC.h"

using qb::runtime::fourCC;

namespace {

constexpr std::uint32_t k2vuyFormat = fourCC("2vuy");
constexpr std::uint32_t kYuy2Format = fourCC("YUY2");

// Any code not listed here counts as two bytes per pixel, so an unknown format is not refused at
// this point; geomesh_apply_bilinear is where it gets its error.
int bytesPerPixel(std::uint32_t format) {
    if (format == 3 || format == fourCC("DPX0") || format == fourCC("YU64")) return 4;
    if (format == 4) return 8;
    return 2;
}

// Testing meshx alone is enough, because geomesh_alloc_mesh leaves either both node arrays or
// neither.
bool nodeInMesh(const geomesh_t* m, int row, int col) {
    return m && m->meshx && row >= 0 && col >= 0 && row < m->meshheight && col < m->meshwidth;
}

// Multiplies in 64 bits, so that geomesh_alloc_mesh can compare an oversized mesh with its limit
// instead of seeing a wrapped product.
std::int64_t nodeCount(const geomesh_t* m) { return std::int64_t{m->meshwidth} * m->meshheight; }

// One axis of the interpolation: the node index below the position and the fraction to the next.
void nodeSpan(double position, int nodes, int& index, double& fraction) {
    if (position < 0) {
        index = 0;
        fraction = 0;
        return;
    }
    index = int(position);
    fraction = position - index;
    // The caller reads nodes index and index + 1, so the last node is expressed as the one before
    // it with a fraction of 1. With 5 nodes, position 4.0 becomes index 3, fraction 1; positions
    // further out are held at the border in the same way.
    if (index >= nodes - 1) {
        index = nodes - 2;
        fraction = 1;
    }
}

// Source position of destination pixel (row, col) in double precision.
void interpolate(const geomesh_t* m, double row, double col, double& x, double& y) {
    int r, c;
    double fy, fx;
    // Scales a destination position to node units. With 5 nodes across 1280 pixels, column 480
    // gives 4 × 480 / 1280 = 1.5: halfway between nodes 1 and 2. The last node therefore stands at
    // destwidth itself, one past the last pixel, which is also how geomesh_init lays the nodes
    // out.
    nodeSpan((m->meshheight - 1) * row / m->destheight, m->meshheight, r, fy);
    nodeSpan((m->meshwidth - 1) * col / m->destwidth, m->meshwidth, c, fx);
    const std::int64_t i = std::int64_t{r} * m->meshwidth + c;
    const std::int64_t below = i + m->meshwidth;
    // The four weights add up to 1; the first digit stands for the row and the second for the
    // column of the node. If nodes 1 and 2 hold x = 640 and 960, the halfway point samples x =
    // 800.
    const double w00 = (1 - fy) * (1 - fx), w01 = (1 - fy) * fx, w10 = fy * (1 - fx), w11 = fy * fx;
    x = w00 * m->meshx[i] + w01 * m->meshx[i + 1] + w10 * m->meshx[below] + w11 * m->meshx[below + 1];
    y = w00 * m->meshy[i] + w01 * m->meshy[i + 1] + w10 * m->meshy[below] + w11 * m->meshy[below + 1];
}

// Guards the divisions by destination size and the reads of neighbouring nodes in interpolate,
// which checks nothing itself. Both buildCache and geomesh_interp_bilinear must ask here first.
bool readyForCache(const geomesh_t* m) {
    return m && m->meshx && m->meshwidth >= 2 && m->meshheight >= 2 && m->destwidth > 0 && m->destheight > 0 &&
           m->srcwidth > 0 && m->srcheight > 0 && m->srcstride > 0;
}

// Builds a cache of `ints` per pixel; `entry` fills one from the source position's whole parts
// (xi, yi) and fractions, for destination column j. Offsets must fit the cache's 32-bit ints.
template <class Entry>
int buildCache(geomesh_t* m, int ints, std::uint32_t format, Entry entry) {
    if (!readyForCache(m)) return kGeoMeshRefused;
    // An upper bound for the byte offsets, with 8 bytes to spare for the steps within a pixel
    // pair. It is worked out in 64 bits, before anything is allocated.
    const std::int64_t lastOffset = std::int64_t{m->srcheight} * m->srcstride + 8;
    if (lastOffset > INT32_MAX) return kGeoMeshRefused;
    if (geomesh_alloc_cache(m, ints) != 0) return kGeoMeshRefused;
    std::int32_t* out = m->cache;
    for (int i = 0; i < m->destheight; ++i) {
        for (int j = 0; j < m->destwidth; ++j, out += ints) {
            double x, y;
            interpolate(m, i, j, x, y);
            // Rounding error of the node arithmetic must not turn a whole pixel into the one
            // before it at a fraction of 1: chroma samples lie two pixels apart.
            if (std::fabs(x - std::round(x)) < 1e-3) x = std::round(x);
            if (std::fabs(y - std::round(y)) < 1e-3) y = std::round(y);
            // Interpolation also reads the pixel to the right and the row below, so the last
            // column cannot be a starting point. The row limit stops one row earlier than that
            // needs, leaving a source row below the two being read. Written as a negation, the
            // test also sends a NaN position to the outside branch.
            if (!(x >= 0 && x < m->srcwidth - 1 && y >= 0 && y < m->srcheight - 2)) {
                // A negative offset marks a pixel that has no source; apply422 tests for it before
                // it uses the other ints.
                out[0] = -1;
                for (int k = 1; k < ints; ++k) out[k] = 0;
                continue;
            }
            const int xi = int(x), yi = int(y);
            // Fractions become weights in 1/256 steps: 0.25 is stored as 64. Rounding can give a
            // full 256, as for 0.9985, which puts all the weight on the next sample and must not
            // be narrowed to a byte.
            const std::int32_t fx = std::int32_t(std::lround((x - xi) * 256));
            const std::int32_t fy = std::int32_t(std::lround((y - yi) * 256));
            entry(out, xi, yi, j, fx, fy);
        }
    }
    // Stamped only after the last entry is written. Until then the format is the 0 set by
    // geomesh_alloc_cache, and the 4:2:2 routines refuse the cache.
    m->cacheFormat = format;
    m->cacheInitialized = 1;
    return 0;
}

// The chroma byte of a 4:2:2 row for output column j: Cb for even columns, Cr for odd ones,
// from the source pair at or next to x; at the last column the pair before, so that the
// sample two pixels on stays inside the row. A pair before the row start is never taken.
std::int32_t chromaOffset(const geomesh_t* m, std::int32_t luma, int xi, int yi, int j, int lumaByte) {
    const std::int32_t rowStart = yi * m->srcstride;
    const int stepBack = j < m->destwidth - 1 ? 0 : 4;
    // "2vuy" (Cb Y0 Cr Y1): the wanted chroma is one byte before its luma; "YUY2" one after.
    std::int32_t c = luma + 2 * ((j ^ xi) & 1) + (lumaByte == 1 ? -1 : 1) - stepBack;
    if (c < rowStart) c += 4;
    return c;
}

// Ties an apply call to the cache it reads: same byte order, same ints per entry, rows inside the
// destination. An empty range with firstRow equal to endRow passes and warps nothing.
bool validRows(const geomesh_t* m, int format, int ints, int firstRow, int endRow) {
    return m && m->cache && m->cacheInitialized && m->cacheFormat == std::uint32_t(format) && m->cacheInts == ints &&
           firstRow >= 0 && endRow <= m->destheight && firstRow <= endRow && m->deststride >= 2 * m->destwidth;
}

// The two 4:2:2 byte orders differ only in where luma and chroma sit in a pixel's two bytes.
int apply422(const geomesh_t* m, std::uint32_t format, const std::uint8_t* src, std::uint8_t* dst, int firstRow,
             int endRow, int lumaByte) {
    if (!src || !dst || !validRows(m, int(format), 4, firstRow, endRow)) return kGeoMeshRefused;
    const int chromaByte = 1 - lumaByte;
    const std::int64_t stride = m->srcstride;
    for (int row = firstRow; row < endRow; ++row) {
        // Each row finds its own start in cache and destination, so the result does not depend on
        // which rows were done before or by whom.
        const std::int32_t* e = m->cache + 4 * (std::int64_t{row} * m->destwidth);
        std::uint8_t* out = dst + std::int64_t{row} * m->deststride;
        for (int col = 0; col < m->destwidth; ++col, e += 4, out += 2) {
            if (e[0] < 0) {
                // Neutral chroma with zero luma: areas the warp leaves empty come out black
                // instead of keeping old bytes of the destination.
                out[chromaByte] = 0x80;
                out[lumaByte] = 0x00;
                continue;
            }
            const std::uint32_t fx = std::uint32_t(e[2]), fy = std::uint32_t(e[3]);
            // `step` is the distance in bytes to the next sample of the same component: 2 for
            // luma, 4 for chroma, as Cb and Cr take turns.
            auto mix = [&](const std::uint8_t* p, int step) {
                const std::uint32_t top = (256 - fx) * p[0] + fx * p[step];
                const std::uint32_t bottom = (256 - fx) * p[stride] + fx * p[stride + step];
                // Horizontal and vertical weights each add up to 256, so the sum carries a factor
                // of 65536 that the shift removes; 255 × 65536 still fits 32 bits. Samples 100 and
                // 200 with fx = 64, fy = 0 give (192 × 100 + 64 × 200) × 256 >> 16 = 125.
                return std::uint8_t(((256 - fy) * top + fy * bottom) >> 16);
            };
            out[lumaByte] = mix(src + e[0], 2);
            out[chromaByte] = mix(src + e[1], 4);
        }
    }
    return 0;
}

}  // namespace

extern "C" {

// Zeroed memory makes the unset sizes 0 and the pointers null. The result of the node allocation
// is not passed on: with fewer than two nodes in a direction the caller still gets a record, but
// one without nodes, which geomesh_init then refuses. The caller releases it with geomesh_destroy.
geomesh_t* geomesh_create(int meshwidth, int meshheight) {
    auto* m = static_cast<geomesh_t*>(std::calloc(1, sizeof(geomesh_t)));
    if (!m) return nullptr;
    // Seven letters and the terminating zero fill the field exactly; geomesh_check compares all
    // eight bytes.
    std::memcpy(m->signature, "GeoMesh", 8);
    m->meshwidth = meshwidth;
    m->meshheight = meshheight;
    geomesh_alloc_mesh(m);
    return m;
}

// The pixel cache is not carried over, so the clone needs its own cache built before it can be
// applied.
geomesh_t* geomesh_clone(const geomesh_t* mesh) {
    if (!mesh) return nullptr;
    geomesh_t* copy = geomesh_create(mesh->meshwidth, mesh->meshheight);
    if (copy && geomesh_copy(mesh, copy) != 0) {
        geomesh_destroy(copy);
        return nullptr;
    }
    return copy;
}

int geomesh_copy(const geomesh_t* from, geomesh_t* to) {
    // Node counts must agree because the arrays are copied whole, without resampling to another
    // grid.
    if (!from || !to || from->meshwidth != to->meshwidth || from->meshheight != to->meshheight) return kGeoMeshRefused;
    if (from->meshx && !to->meshx && geomesh_alloc_mesh(to) != 0) return kGeoMeshRefused;
    to->srcformat = from->srcformat;
    to->srcwidth = from->srcwidth;
    to->srcheight = from->srcheight;
    to->srcstride = from->srcstride;
    to->srcbpp = from->srcbpp;
    to->destformat = from->destformat;
    to->destwidth = from->destwidth;
    to->destheight = from->destheight;
    to->deststride = from->deststride;
    to->destbpp = from->destbpp;
    to->bypass = from->bypass;
    if (from->meshx && to->meshx) {
        const std::size_t bytes = std::size_t(nodeCount(from)) * sizeof(float);
        std::memcpy(to->meshx, from->meshx, bytes);
        std::memcpy(to->meshy, from->meshy, bytes);
    }
    return 0;
}

void geomesh_destroy(geomesh_t* mesh) {
    if (!mesh) return;
    geomesh_dealloc_cache(mesh);
    geomesh_dealloc_mesh(mesh);
    std::free(mesh);
}

// The old warp is lost and the new nodes are all 0. Source and destination settings stay, so
// geomesh_reinit can lay the identity warp over the new grid.
int geomesh_resize(geomesh_t* mesh, int meshwidth, int meshheight) {
    if (!mesh) return kGeoMeshRefused;
    geomesh_dealloc_mesh(mesh);
    mesh->meshwidth = meshwidth;
    mesh->meshheight = meshheight;
    return geomesh_alloc_mesh(mesh);
}

// Also serves to reallocate: existing nodes are freed first, so a refusal leaves the mesh without
// any.
int geomesh_alloc_mesh(geomesh_t* mesh) {
    if (!mesh) return kGeoMeshRefused;
    geomesh_dealloc_mesh(mesh);
    // Interpolation needs a node on each border: fewer than two nodes in a direction is no mesh.
    if (mesh->meshwidth < 2 || mesh->meshheight < 2 || nodeCount(mesh) > INT32_MAX / 4) return kGeoMeshRefused;
    const std::size_t count = std::size_t(nodeCount(mesh));
    mesh->meshx = static_cast<float*>(std::calloc(count, sizeof(float)));
    mesh->meshy = static_cast<float*>(std::calloc(count, sizeof(float)));
    // When only one of the two allocations worked, this releases it, keeping the rule that both
    // arrays exist or neither does.
    if (!mesh->meshx || !mesh->meshy) {
        geomesh_dealloc_mesh(mesh);
        return kGeoMeshRefused;
    }
    mesh->meshAllocated = 1;
    return 0;
}

// The pointers are cleared after freeing, so a second call does no harm. The node counts remain,
// which lets geomesh_alloc_mesh call this before it reads them.
void geomesh_dealloc_mesh(geomesh_t* mesh) {
    if (!mesh) return;
    std::free(mesh->meshx);
    std::free(mesh->meshy);
    mesh->meshx = mesh->meshy = nullptr;
    mesh->meshAllocated = 0;
}

// Takes the entry count from the destination size, so geomesh_init has to come first. A cache
// already there is freed even if the new one is then refused.
int geomesh_alloc_cache(geomesh_t* mesh, int intsPerEntry) {
    if (!mesh) return kGeoMeshRefused;
    geomesh_dealloc_cache(mesh);
    if (mesh->destwidth <= 0 || mesh->destheight <= 0 || intsPerEntry <= 0) return kGeoMeshRefused;
    // Sizes in 64 bits: a large destination must not wrap into a small allocation.
    const std::uint64_t entries = std::uint64_t(mesh->destwidth) * std::uint64_t(mesh->destheight);
    const std::uint64_t ints = entries * std::uint64_t(intsPerEntry);
    // Entries are found by 32-bit int arithmetic; a larger destination cannot be addressed.
    if (ints > std::uint64_t(INT32_MAX)) return kGeoMeshRefused;
    // The memory is not cleared; buildCache has to write every entry before the contents mean
    // anything.
    mesh->cache = static_cast<std::int32_t*>(std::malloc(std::size_t(ints) * sizeof(std::int32_t)));
    if (!mesh->cache) return kGeoMeshRefused;
    mesh->cacheInts = intsPerEntry;
    mesh->cacheEntries = std::int64_t(entries);
    mesh->cacheFormat = 0;
    mesh->cacheInitialized = 1;
    return 0;
}

void geomesh_dealloc_cache(geomesh_t* mesh) {
    if (!mesh) return;
    std::free(mesh->cache);
    mesh->cache = nullptr;
    mesh->cacheInitialized = 0;
    mesh->cacheInts = 0;
    mesh->cacheEntries = 0;
    mesh->cacheFormat = 0;
}

int geomesh_init(geomesh_t* mesh, int srcwidth, int srcheight, int srcstride, std::uint32_t srcformat,
                 int destwidth, int destheight, int deststride, std::uint32_t destformat) {
    if (!mesh) return kGeoMeshRefused;
    // The old cache holds offsets for the previous stride and entries for the previous destination
    // size, so it cannot outlive a change of either.
    geomesh_dealloc_cache(mesh);
    mesh->srcformat = srcformat;
    mesh->srcbpp = bytesPerPixel(srcformat);
    mesh->srcwidth = srcwidth;
    mesh->srcheight = srcheight;
    mesh->srcstride = srcstride != 0 ? srcstride : srcwidth * mesh->srcbpp;
    mesh->destformat = destformat;
    mesh->destbpp = bytesPerPixel(destformat);
    mesh->destwidth = destwidth;
    mesh->destheight = destheight;
    mesh->deststride = deststride != 0 ? deststride : destwidth * mesh->destbpp;
    // The width limits come before the products in the chain: at no more than 8 bytes per pixel,
    // width × bytes then fits 32 bits. The settings above are stored even when this test refuses
    // them.
    const bool sized = srcwidth > 0 && srcheight > 0 && destwidth > 0 && destheight > 0 && srcwidth <= INT32_MAX / 8 &&
                       destwidth <= INT32_MAX / 8 && mesh->srcstride >= srcwidth * mesh->srcbpp &&
                       mesh->deststride >= destwidth * mesh->destbpp;
    if (!sized || !mesh->meshx) return kGeoMeshRefused;
    // Offset that centres the destination: a 1280 wide picture over a 1920 wide source starts at
    // 960 - 640 = 320, and 5 nodes get x = 320, 640, 960, 1280 and 1600. With a destination larger
    // than the source the offset is negative, and the border falls outside the source.
    const double x0 = srcwidth / 2.0 - destwidth / 2.0, y0 = srcheight / 2.0 - destheight / 2.0;
    for (int i = 0; i < mesh->meshheight; ++i) {
        for (int j = 0; j < mesh->meshwidth; ++j) {
            const std::int64_t n = std::int64_t{i} * mesh->meshwidth + j;
            mesh->meshx[n] = float(x0 + double(j) * destwidth / (mesh->meshwidth - 1));
            mesh->meshy[n] = float(y0 + double(i) * destheight / (mesh->meshheight - 1));
        }
    }
    return 0;
}

// Undoes the transforms applied to the nodes and drops the cache. The stored strides are passed
// back as they are, so row padding survives.
int geomesh_reinit(geomesh_t* mesh) {
    if (!mesh) return kGeoMeshRefused;
    return geomesh_init(mesh, mesh->srcwidth, mesh->srcheight, mesh->srcstride, mesh->srcformat, mesh->destwidth,
                        mesh->destheight, mesh->deststride, mesh->destformat);
}

// Tests run in the order of the bits and the first failure decides the answer: flags 3 on a mesh
// with a good signature but no nodes gives 8. Bits that are not asked for are not reported.
int geomesh_check(const geomesh_t* mesh, int flags) {
    if (!mesh) return 2;
    if ((flags & 1) && std::memcmp(mesh->signature, "GeoMesh", 8) != 0) return 4;
    if ((flags & 2) && (!mesh->meshAllocated || !mesh->meshx)) return 8;
    if ((flags & 4) && !mesh->initialized) return 16;
    if ((flags & 8) && (!mesh->cache || !mesh->cacheInitialized)) return 64;
    if ((flags & 0x10) && !mesh->fourthFlag) return 64;
    return 0;
}

// Each output may be null when it is not wanted. With a null mesh nothing is written, so the
// caller's variables keep their values; the destination variant works alike.
void geomesh_get_src_info(const geomesh_t* mesh, int* width, int* height, int* stride, int* bpp) {
    if (!mesh) return;
    if (width) *width = mesh->srcwidth;
    if (height) *height = mesh->srcheight;
    if (stride) *stride = mesh->srcstride;
    if (bpp) *bpp = mesh->srcbpp;
}

void geomesh_get_dest_info(const geomesh_t* mesh, int* width, int* height, int* stride, int* bpp) {
    if (!mesh) return;
    if (width) *width = mesh->destwidth;
    if (height) *height = mesh->destheight;
    if (stride) *stride = mesh->deststride;
    if (bpp) *bpp = mesh->destbpp;
}

float geomesh_getx(const geomesh_t* m, int row, int col) {
    return nodeInMesh(m, row, col) ? m->meshx[std::int64_t{row} * m->meshwidth + col] : 0.0f;
}
float geomesh_gety(const geomesh_t* m, int row, int col) {
    return nodeInMesh(m, row, col) ? m->meshy[std::int64_t{row} * m->meshwidth + col] : 0.0f;
}
void geomesh_getxy(const geomesh_t* m, int row, int col, float* x, float* y) {
    if (x) *x = geomesh_getx(m, row, col);
    if (y) *y = geomesh_gety(m, row, col);
}
// Setting a node does not touch the pixel cache: a cache built earlier still holds the old warp
// until it is built again.
void geomesh_setx(geomesh_t* m, int row, int col, float x) {
    if (nodeInMesh(m, row, col)) m->meshx[std::int64_t{row} * m->meshwidth + col] = x;
}
void geomesh_sety(geomesh_t* m, int row, int col, float y) {
    if (nodeInMesh(m, row, col)) m->meshy[std::int64_t{row} * m->meshwidth + col] = y;
}
void geomesh_setxy(geomesh_t* m, int row, int col, float x, float y) {
    geomesh_setx(m, row, col, x);
    geomesh_sety(m, row, col, y);
}

void geomesh_dump(const geomesh_t* m, std::FILE* out) {
    if (!m || !m->meshx || !out) return;
    // Up to four rows and columns, all of them when fewer than five.
    auto picks = [](int n, int* index) {
        if (n < 5) {
            for (int k = 0; k < n; ++k) index[k] = k;
            return n;
        }
        // Spreads four picks evenly, first and last included: 10 nodes give 0, 3, 6 and 9, and 6
        // nodes give 0, 1, 3 and 5.
        for (int k = 0; k < 4; ++k) index[k] = int(std::int64_t{k} * (n - 1) / 3);
        return 4;
    };
    int rows[4], cols[4];
    const int nr = picks(m->meshheight, rows), nc = picks(m->meshwidth, cols);
    for (int c = 0; c < nc; ++c)
        std::fprintf(out, "          %7.1f", double(cols[c]) * m->destwidth / (m->meshwidth - 1));
    std::fprintf(out, "\n        +");
    for (int c = 0; c < nc; ++c) std::fprintf(out, "-----------------");
    std::fprintf(out, "\n");
    for (int r = 0; r < nr; ++r) {
        std::fprintf(out, "%7.1f | ", double(rows[r]) * m->destheight / (m->meshheight - 1));
        for (int c = 0; c < nc; ++c)
            std::fprintf(out, "%7.1f %7.1f  ", double(geomesh_getx(m, rows[r], cols[c])),
                         double(geomesh_gety(m, rows[r], cols[c])));
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "\n");
}

// Works straight from the nodes, without a cache, and accepts fractional positions. The answer is
// not limited to the source picture and may be negative; points beyond the destination take the
// value at its border.
int geomesh_interp_bilinear(const geomesh_t* mesh, float row, float col, float* x, float* y) {
    if (!readyForCache(mesh) || !x || !y) return kGeoMeshRefused;
    double dx, dy;
    interpolate(mesh, row, col, dx, dy);
    *x = float(dx);
    *y = float(dy);
    return 0;
}

int geomesh_cache_init_bilinear(geomesh_t* m) {
    if (!m) return kGeoMeshRefused;
    const int bpp = m->srcbpp;
    // Entries of three ints: byte offset of the upper left pixel, then the two weights. The 4:2:2
    // routines want four ints and refuse this cache.
    return buildCache(m, 3, 0, [&](std::int32_t* e, int xi, int yi, int, std::int32_t fx, std::int32_t fy) {
        e[0] = yi * m->srcstride + xi * bpp;
        e[1] = fx;
        e[2] = fy;
    });
}

int geomesh_cache_init_bilinear_2vuy(geomesh_t* m) {
    if (!m) return kGeoMeshRefused;
    return buildCache(m, 4, k2vuyFormat, [&](std::int32_t* e, int xi, int yi, int j, std::int32_t fx, std::int32_t fy) {
        // Luma is the second byte of a "2vuy" pixel, hence the + 1. The destination column j is
        // passed on because its parity decides whether Cb or Cr is wanted.
        e[0] = yi * m->srcstride + xi * 2 + 1;
        e[1] = chromaOffset(m, e[0], xi, yi, j, 1);
        e[2] = fx;
        e[3] = fy;
    });
}

int geomesh_cache_init_bilinear_yuy2(geomesh_t* m) {
    if (!m) return kGeoMeshRefused;
    return buildCache(m, 4, kYuy2Format, [&](std::int32_t* e, int xi, int yi, int j, std::int32_t fx, std::int32_t fy) {
        // Here luma is the first byte of the pixel and chroma follows it; otherwise the entry has
        // the same layout as for "2vuy".
        e[0] = yi * m->srcstride + xi * 2;
        e[1] = chromaOffset(m, e[0], xi, yi, j, 0);
        e[2] = fx;
        e[3] = fy;
    });
}

int geomesh_apply_bilinear_2vuy(const geomesh_t* m, const std::uint8_t* src, std::uint8_t* dst, int firstRow,
                                int endRow) {
    return apply422(m, k2vuyFormat, src, dst, firstRow, endRow, 1);
}

int geomesh_apply_bilinear_yuy2(const geomesh_t* m, const std::uint8_t* src, std::uint8_t* dst, int firstRow,
                                int endRow) {
    return apply422(m, kYuy2Format, src, dst, firstRow, endRow, 0);
}

// Reads and writes "YUY2" order, so it needs the cache from geomesh_cache_init_bilinear_yuy2; one
// built for "2vuy" is refused.
int geomesh_apply_bilinear_2vuy_yuy2(const geomesh_t* m, const std::uint8_t* src, std::uint8_t* dst, int firstRow,
                                     int endRow) {
    return geomesh_apply_bilinear_yuy2(m, src, dst, firstRow, endRow);
}

int geomesh_apply_bilinear(const geomesh_t* m, const std::uint8_t* src, std::uint8_t* dst, int firstRow,
                           int endRow) {
    if (!m) return kGeoMeshRefused;
    // Compared before the bypass, so differing formats are reported even when the warp is switched
    // off.
    if (m->srcformat != m->destformat) return kGeoMeshFormatMismatch;
    // Success here means nothing was written: with the bypass on, the caller has to provide the
    // destination picture itself.
    if (m->bypass) return 0;
    switch (m->srcformat) {
    case k2vuyFormat: return geomesh_apply_bilinear_2vuy(m, src, dst, firstRow, endRow);
    case kYuy2Format: return geomesh_apply_bilinear_yuy2(m, src, dst, firstRow, endRow);
    case 2:
    case 3:
    case 4:
    case fourCC("DPX0"):
    case fourCC("RG48"):
    case fourCC("YU64"): return 0;
    default: return kGeoMeshUnsupportedFormat;
    }
}

// The arguments are not looked at, so even a null mesh answers 0, and the destination keeps its
// bytes.
int geomesh_apply_bilinear_separable(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int) { return 0; }
int geomesh_apply_bilinear_422YpCbCr8(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int) { return 0; }
int geomesh_apply_bilinear_32BGRA(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int) { return 0; }
int geomesh_apply_bilinear_64ARGB(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int) { return 0; }
int geomesh_apply_bilinear_RG48(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int) { return 0; }
int geomesh_apply_bilinear_YU64(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int) { return 0; }
int geomesh_apply_bilinear_DPX0(const geomesh_t*, const std::uint8_t*, std::uint8_t*, int, int) { return 0; }

}  // extern "C"
