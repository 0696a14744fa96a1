/*
 * Reads camera stills: make and model text, EXIF values, picture size and pixels.
 * readStillCameraData joins text at fixed file positions with tags from the segment exifSegment
 * locates, and returns the text alone when there is no EXIF. decodeStill goes from the JPEG header
 * to planes or RGB, then through swscale into a buffer that a videoFrame adopts. It shares one
 * pixel limit with stillHeaderSize, so both refuse the same oversized pictures.
 */
#include "libs/sources/JpegStill.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "libs/common/FileUtil.h"

#include <libexif/exif-data.h>
#include <turbojpeg.h>

extern "C" {
#include <libswscale/swscale.h>
}

namespace qb::sources {

using namespace qb::runtime;

namespace {

// The NUL-terminated text at `offset`, within `width` bytes and the file; a text whose NUL is
// not inside both is no text.
std::string boundedText(std::span<const std::uint8_t> file, std::size_t offset, std::size_t width) {
    if (offset >= file.size()) return {};
    // A 100-byte file read at offset 90 with width 32 is searched for 10 bytes only.
    const std::size_t end = std::min(file.size(), offset + width);
    for (std::size_t i = offset; i < end; ++i)
        if (file[i] == 0) return std::string(reinterpret_cast<const char*>(file.data() + offset), i - offset);
    return {};
}

// The make's slot ends where the model's begins; the model's is as wide as the camera writes.
constexpr std::size_t kMakeWidth = kStillModelOffset - kStillMakeOffset;
constexpr std::size_t kModelWidth = 32;

// Drops the reference from exif_data_new_from_data on every return path; a copy would drop it
// twice.
struct ExifOwner {
    ExifData* data;
    ~ExifOwner() {
        if (data) exif_data_unref(data);
    }
};

struct TjHandle {
    tjhandle h = tjInitDecompress();
    ~TjHandle() {
        if (h) tjDestroy(h);
    }
};

// The plane layout swscale names for a JPEG's subsampling; grey has one plane.
AVPixelFormat planarFormat(int subsampling) {
    // A subsampling not listed gives AV_PIX_FMT_NONE, which sends decodeStill down its RGB path.
    switch (subsampling) {
    case TJSAMP_444: return AV_PIX_FMT_YUV444P;
    case TJSAMP_422: return AV_PIX_FMT_YUV422P;
    case TJSAMP_420: return AV_PIX_FMT_YUV420P;
    case TJSAMP_440: return AV_PIX_FMT_YUV440P;
    case TJSAMP_411: return AV_PIX_FMT_YUV411P;
    case TJSAMP_GRAY: return AV_PIX_FMT_GRAY8;
    default: return AV_PIX_FMT_NONE;
    }
}

// Pictures larger than this are refused rather than decoded (a 20 kB header can claim
// 65535 × 65535). The cameras' largest still is 4000 × 3000 an eye, 8000 × 3000 for a pair
// side by side; this leaves room above that.
constexpr std::uint64_t kMaxPixels = 8192ull * 4096ull;

}  // namespace

std::span<const std::uint8_t> exifSegment(std::span<const std::uint8_t> file) {
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return {};
    std::size_t at = 2;
    while (at + 4 <= file.size()) {
        if (file[at] != 0xFF) return {};
        const std::uint8_t marker = file[at + 1];
        if (marker == 0xFF) {  // fill byte
            // Stepping one byte keeps a run such as FF FF E1 aligned on the last FF before the
            // marker code.
            ++at;
            continue;
        }
        // Markers without a length end the header part; the EXIF segment comes before them.
        if (marker == 0xD9 || marker == 0xDA || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) return {};
        // The length counts its own two bytes but not the marker: 16 means 14 payload bytes, with
        // the next marker 18 bytes on from this one.
        const std::size_t length = std::size_t(file[at + 2]) << 8 | file[at + 3];
        // A length under 2 would make the payload size wrap round; one past the file's end would
        // overrun the span.
        if (length < 2 || at + 2 + length > file.size()) return {};
        const std::span<const std::uint8_t> payload = file.subspan(at + 4, length - 2);
        // Other data can sit in an E1 segment (XMP does), so the prefix decides; it stays in the
        // result because libexif looks for it.
        if (marker == 0xE1 && payload.size() >= 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0) return payload;
        at += 2 + length;
    }
    return {};
}

StillCameraData readStillCameraData(std::span<const std::uint8_t> file) {
    StillCameraData d;
    d.make = boundedText(file, kStillMakeOffset, kMakeWidth);
    d.model = boundedText(file, kStillModelOffset, kModelWidth);

    const std::span<const std::uint8_t> exif = exifSegment(file);
    if (exif.empty()) return d;
    ExifOwner owner{exif_data_new_from_data(exif.data(), unsigned(exif.size()))};
    if (!owner.data) return d;
    const ExifByteOrder order = exif_data_get_byte_order(owner.data);
    // The entry is borrowed from owner.data. Its type and size come from the file, so both are
    // checked before its bytes are read; other types leave the field unset.
    if (ExifEntry* e = exif_content_get_entry(owner.data->ifd[EXIF_IFD_EXIF], EXIF_TAG_FOCAL_LENGTH_IN_35MM_FILM);
        e && e->data && e->components >= 1) {
        if (e->format == EXIF_FORMAT_SHORT && e->size >= 2) d.focalLength35 = exif_get_short(e->data, order);
        else if (e->format == EXIF_FORMAT_LONG && e->size >= 4) d.focalLength35 = exif_get_long(e->data, order);
    }
    if (ExifEntry* e = exif_content_get_entry(owner.data->ifd[EXIF_IFD_0], EXIF_TAG_SOFTWARE);
        e && e->data && e->format == EXIF_FORMAT_ASCII) {
        const char* text = reinterpret_cast<const char*>(e->data);
        // An ASCII entry may lack its NUL, so the search for the end stops at the entry's size;
        // the copy outlives the EXIF data.
        d.software = std::string(text, strnlen(text, e->size));
    }
    return d;
}

std::optional<StillSize> stillHeaderSize(std::span<const std::uint8_t> file) {
    if (file.empty()) return std::nullopt;
    TjHandle tj;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!tj.h || tjDecompressHeader3(tj.h, file.data(), (unsigned long)file.size(), &width, &height, &subsampling,
                                     &colorspace) != 0)
        return std::nullopt;
    // The product is taken in 64 bits, since 65535 × 65535 overflows an int. 8000 × 3000 is
    // 24,000,000 and passes the limit of 33,554,432.
    if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) return std::nullopt;
    return StillSize{std::uint32_t(width), std::uint32_t(height)};
}

std::unique_ptr<videoFrame> decodeStill(std::span<const std::uint8_t> file, FourCC format, tVFInfo info) {
    if (format != k2vuy && format != kBGRA) return nullptr;
    TjHandle tj;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!tj.h || file.empty() ||
        tjDecompressHeader3(tj.h, file.data(), (unsigned long)file.size(), &width, &height, &subsampling,
                            &colorspace) != 0 ||
        width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > kMaxPixels)
        return nullptr;

    // YCbCr and grey pictures are taken as their planes (no colour conversion inside the
    // decoder); others (RGB, CMYK) as RGB.
    AVPixelFormat source = (colorspace == TJCS_YCbCr || colorspace == TJCS_GRAY) ? planarFormat(subsampling)
                                                                                : AV_PIX_FMT_NONE;
    // These own the bytes that srcData points to, so they have to live until sws_scale has run.
    std::vector<std::uint8_t> planes[3];
    const std::uint8_t* srcData[4] = {};
    int srcStride[4] = {};
    if (source != AV_PIX_FMT_NONE) {
        const int count = subsampling == TJSAMP_GRAY ? 1 : 3;
        unsigned char* dst[3] = {};
        int strides[3] = {};
        for (int c = 0; c < count; ++c) {
            // Plane sizes are rounded up to whole chroma samples: a 4:2:0 picture 4001 wide has a
            // luma plane of 4002 and chroma planes of 2001, so strides come from w rather than
            // width.
            const int w = tjPlaneWidth(c, width, subsampling), h = tjPlaneHeight(c, height, subsampling);
            if (w <= 0 || h <= 0) return nullptr;
            planes[c].resize(std::size_t(w) * std::size_t(h));
            dst[c] = planes[c].data();
            strides[c] = w;
            srcData[c] = planes[c].data();
            srcStride[c] = w;
        }
        if (tjDecompressToYUVPlanes(tj.h, file.data(), (unsigned long)file.size(), dst, width, strides, height, 0) != 0)
            return nullptr;
    } else {
        source = AV_PIX_FMT_RGB24;
        planes[0].resize(std::size_t(width) * 3 * std::size_t(height));
        if (tjDecompress2(tj.h, file.data(), (unsigned long)file.size(), planes[0].data(), width, width * 3, height,
                          TJPF_RGB, 0) != 0)
            return nullptr;
        srcData[0] = planes[0].data();
        srcStride[0] = width * 3;
    }

    info.width = std::uint32_t(width);
    info.height = std::uint32_t(height);
    auto frame = std::make_unique<videoFrame>(info);
    // bufferSizeFor also sets the frame's format and row pitch, so it must run before rowSize()
    // gives the destination stride.
    std::vector<std::uint8_t> pixels(frame->bufferSizeFor(format));
    SwsContext* sws = sws_getContext(width, height, source, width, height,
                                     format == k2vuy ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    if (!sws) return nullptr;
    // JPEG's YCbCr uses the full range; "2vuy" the video range.
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    // Full-range white, 255, becomes 235 in "2vuy". Brightness 0 and 1 << 16 (1.0 in 16.16 fixed
    // point) for contrast and saturation change nothing.
    sws_setColorspaceDetails(sws, coefficients, 1, coefficients, format == k2vuy ? 0 : 1, 0, 1 << 16, 1 << 16);
    std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(frame->rowSize()), 0, 0, 0};
    const bool ok = sws_scale(sws, srcData, srcStride, 0, height, dst, dstStride) == height;
    sws_freeContext(sws);
    if (!ok || !frame->addFieldNoCopy(std::move(pixels), format)) return nullptr;
    return frame;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The qb:: prefix is needed to reach the shared reader, as a bare name would find only this
    // function.
    return qb::readWholeFile(path, ec, kMaxStillFileBytes);
}

std::optional<std::vector<std::uint8_t>> readFileHead(const std::filesystem::path& path, std::size_t count) {
    std::error_code ec;
    const int fd = qb::openRegularFile(path, ec, kMaxStillFileBytes);
    if (fd < 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    // A read may return less than asked, so it is repeated until count bytes, the end or an error.
    while (got < count) {
        const ssize_t n = ::read(fd, bytes.data() + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    ::close(fd);
    // A shorter file gives fewer than count bytes, and an error part way keeps what came before
    // it.
    bytes.resize(got);
    return bytes;
}

}  // namespace qb::sources
