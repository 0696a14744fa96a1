#pragma once
// The 3D display types: one combined picture made from the two eyes of a stereo frame
// (anaglyphs, onion skin, difference, packings), computed row by row, and the codec's current
// display type read from its override file.
//
// Row functions take (right row, left row, output row, width in pixels, byte positions of red,
// green, blue and alpha) unless stated; four bytes a pixel. They answer 0, or 2 for a null row,
// a zero width or a position above 3, and then write nothing. Each works through the row in
// 16-byte vector groups and finishes the remaining pixels with the same formulas.

#include <cstdint>
#include <filesystem>
#include <span>

class QBMediaPlayer3DDisplayTypeUtilities {
public:
    using Row = const std::uint8_t*;
    using Out = std::uint8_t*;

    // 3D display types (image types beside 8 and 16).
    enum : unsigned {
        RedCyan = 32,
        RedCyanBW = 64,
        Optimized = 128,
        AmberBlue = 256,
        AmberBlueBW = 512,
        GreenMagenta = 1024,
        GreenMagentaBW = 2048,
        RowInterleave = 4096,
        OnionSkin = 8192,
        Difference = 16384,
        TopAndBottom = 32768,
        SideBySide = 65536,
        FreeView = 131072,
    };

    static unsigned RedCyan_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                          unsigned b, unsigned a);
    static unsigned RedCyanBW_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                            unsigned b, unsigned a);
    static unsigned Optimized_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                            unsigned b, unsigned a);
    static unsigned AmberBlue_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                            unsigned b, unsigned a);
    static unsigned AmberBlueBW_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                              unsigned b, unsigned a);
    static unsigned GreenMagenta_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                               unsigned b, unsigned a);
    static unsigned GreenMagentaBW_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r,
                                                 unsigned g, unsigned b, unsigned a);
    static unsigned OnionSkin_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                            unsigned b, unsigned a);
    static unsigned Difference_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                             unsigned b, unsigned a);
    // Two rows of one image averaged byte by byte.
    static unsigned AverageRows_RGBA_SSE_8To8(Row first, Row second, Out out, unsigned width, unsigned r, unsigned g,
                                              unsigned b, unsigned a);
    // Output pixel k < width / 2 is the left row's pair 2k, 2k + 1; the rest the right row's
    // pairs. For an odd width the last pair repeats the row's last pixel.
    static unsigned SideBySide_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                             unsigned b, unsigned a);
    // Both eyes reduced 2 x 2, left half then right half.
    static unsigned FreeView_RGBA_SSE_8To8(Row left0, Row left1, Row right0, Row right1, Out out, unsigned width,
                                           unsigned r, unsigned g, unsigned b, unsigned a);

    // Grey of one pixel: (5 red + 10 green + blue) / 16.
    static unsigned Grey(unsigned red, unsigned green, unsigned blue) { return (5 * red + 10 * green + blue) >> 4; }
};

class QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities {
public:
    // The current display type from "override.colr" in the codec domain's "OverridePath"
    // folder (default $XDG_DATA_HOME/Quorbeam); 8 for a missing, short or unreadable file and
    // for values that select no type.
    static unsigned Get3DDisplayType();
    // The same from a given file.
    static unsigned Get3DDisplayTypeFromFile(const std::filesystem::path& file);
    // The same from the file's bytes.
    static unsigned Get3DDisplayTypeFromBytes(std::span<const std::uint8_t> bytes);
    // The type the two override values select ("CACT", "CMIX").
    static unsigned DisplayTypeForOverride(std::uint32_t channelsActive, std::uint32_t channelMix);
    // A display type (render requirements bits, 0x100000 eye swap) to the codec display setting
    // of the explicit-setting display player, and back; what the viewer and the export preview
    // both read.
    static int DisplayTypeToExplicitCodecSetting(std::uint32_t displayType);
    static std::uint32_t ExplicitCodecSettingToDisplayType(int setting);
};
