/*
 * Turns an encoder format number into the codec code, vendor, version, name and bit depth of a
 * video sample description. Both public functions pick a row through one shared lookup and then
 * apply their own depth rule. The rows are constant, so calls keep no state and may come in any
 * order.
 */
#include "libs/movieio/VideoFormatTable.h"

#include "libs/movieio/LibrarySupport.h"

namespace qbmovieio {

namespace {

struct Row {
    uint32_t codec;
    uint32_t vendor;
    uint16_t version;
    uint16_t revision;
    const char* name64;
    const char* name32;
    uint16_t depth64;
};

// Format 5 chooses its code and name by the frame height (the 720-line row follows).
constexpr Row kRows[9] = {
    {Code("QBHD"), Code("quor"), 1, 0, "Zorvi-Quorbeam HD/4K/3D", "Zorvi-Quorbeam HD", 24},
    {Code("CJ2K"), Code("quor"), 1, 0, "JPEG 2000", "JPEG 2000", 24},
    {Code("apch"), Code("appl"), 0, 0, "Apple ProRes 422 (HQ)", "Apple ProRes 422 (HQ)", 24},
    {Code("v210"), Code("appl"), 2, 0, "Component Y'CbCr 10-bit 4:2:2", "Component Y'CbCr 10-bit 4:2:2", 24},
    {Code("apcn"), Code("appl"), 0, 0, "Apple ProRes 422", "Apple ProRes 422", 24},
    {Code("dvh3"), Code("appl"), 0, 0, "DVCPRO HD 1080p60", "DVCPRO HD 1080p30", 24},
    {Code("apcs"), Code("appl"), 0, 0, "Apple ProRes LT", "Apple ProRes LT", 24},
    {Code("ap4h"), Code("appl"), 0, 0, "Apple ProRes 4444", "Apple ProRes 4444", 32},
    {Code("avc1"), Code("appl"), 1, 1, "H.264", "H.264", 24},
};
constexpr Row kDvcpro720 = {Code("dvhp"), Code("appl"), 0, 0, "DVCPRO HD 720p60", "DVCPRO HD 720p60", 24};

// The format number is the index into kRows, so the order of the rows must not change. Numbers
// above 8 fall back to row 0.
const Row& RowFor(QBQT_EncoderFormat format, uint32_t height)
{
    if (format == kQBQTFormatDVCPROHD && height <= 720)
        return kDvcpro720;
    return kRows[format <= 8 ? format : 0];
}

}  // namespace

VideoFormat Writer64VideoFormat(QBQT_EncoderFormat format, QBQT_FCP_Optimize optimize, uint32_t height)
{
    const Row& r = RowFor(format, height);
    uint16_t depth = r.depth64;
    // Numbers above 8 share row 0, so they follow its optimise rule too.
    if (format == 0 || format > 8)
        depth = optimize == 2 ? 32 : 24;
    // The 64-bit library writes revision 0 throughout.
    return VideoFormat{r.codec, r.vendor, r.version, 0, r.name64, depth};
}

VideoFormat Writer32VideoFormat(QBQT_EncoderFormat format, QBQT_FCP_Optimize optimize, uint32_t width,
                                uint32_t height)
{
    const Row& r = RowFor(format, height);
    uint16_t depth = 0;
    // Both limits are exclusive: with optimise 0, 1920 x 1080 gives 24 and 1920 x 1081 gives 32.
    if (format == 0)
        depth = optimize == 2 || (optimize != 1 && (width > 1920 || height > 1080)) ? 32 : 24;
    return VideoFormat{r.codec, r.vendor, r.version, r.revision, r.name32, depth};
}

}  // namespace qbmovieio
