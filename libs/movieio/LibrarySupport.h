#pragma once
// Pieces the three movie libraries share: the answer to a null handle and the PCM sample format
// a movie gets for a caller's audio description.

#include "libs/movie/SoundSampleDescription.h"
#include "libs/movieio/MovieLibraryTypes.h"

#include <cstdio>

namespace qbmovieio {

// A null handle is a caller's error: it is named on standard error and answered with 1, so
// the program goes on.
inline QTVResult NullHandle(const char* function, const char* expression)
{
    std::fprintf(stderr, "%s: Assertion `%s' failed.\n", function, expression);
    return kQTVNullArgument;
}

constexpr uint32_t Code(const char (&s)[5])
{
    return QuorbeamQuickTime64Atom::FourCC(s);
}

using Format = QuorbeamQuickTime64Atom::SoundSampleDescription::SupportedCodecFormats;
using Endian = QuorbeamQuickTime64Atom::SoundSampleDescription::Endian;

// The sample format written for a caller's four-character code, bits and format flags.
inline Format ChooseAudioFormat(uint32_t code, uint32_t bits, uint32_t flags)
{
    const bool big = flags & kQTVAudioFlagBigEndian;
    const bool integer = flags & kQTVAudioFlagSignedInteger;
    if (code == Code("in24") || code == Code("twos") || code == Code("sowt"))
        return Format(code);
    if (code == Code("lpcm")) {
        if (bits == 32)
            return Format(Code("fl32"));
        if (bits == 24)
            return Format(big ? Code("lpcm") : Code("in24"));
        if (bits == 16 && integer)
            return Format(big ? Code("twos") : Code("sowt"));
    }
    return Format(Code("lpcm"));
}

// The byte order of the 'enda' atom: what the flags say, except for the two formats whose
// code fixes it ('twos' big, 'sowt' little), so the description never contradicts itself.
inline Endian ChooseEndian(Format format, uint32_t flags)
{
    if (uint32_t(format) == Code("twos"))
        return Endian(2);
    if (uint32_t(format) == Code("sowt"))
        return Endian(1);
    return Endian((flags & kQTVAudioFlagBigEndian) ? 2 : 1);
}

}  // namespace qbmovieio
