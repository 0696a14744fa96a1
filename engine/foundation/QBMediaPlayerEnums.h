#pragma once
// The engine's enumerations that the foundation's containers use. Values are the stored and
// exchanged numbers; an enumeration with a fixed underlying type holds any number of it, so a
// code read from outside never becomes undefined behaviour.

struct QBMediaPlayerEnums {
    // Colour spaces 2 to 7 have a defined datum order inside a pixel (named after it).
    enum ColorSpace : unsigned {
        ColorSpaceNone = 0,
        ColorSpaceRGB = 2,
        ColorSpaceRGBA = 3,
        ColorSpaceARGB = 4,
        ColorSpaceBGR = 5,
        ColorSpaceBGRA = 6,
        ColorSpaceABGR = 7,
    };
    enum BitDepth : unsigned {
        BitDepthNone = 0,
        BitDepth8 = 8,
        BitDepth10 = 10,
        BitDepth12 = 12,
        BitDepth13 = 13,
        BitDepth16 = 16,
        BitDepth24 = 24,
        BitDepth32 = 32,
    };
    enum Resolution : unsigned {
        ResolutionNotSet = 0,
        ResolutionFull = 1,
        ResolutionHalf = 2,
        ResolutionQuarter = 3,
        ResolutionEighth = 4,
    };
    // Which image of a stereo pair, or which stereo mix, a decode produces (32 to 65536 are the
    // mixes); 0x40000 is a decode for a still picture such as a thumbnail.
    enum ImageTypes : unsigned {
        ImageTypeNone = 0,
        ImageTypeLeftEye = 8,  // also the main image of a mono frame
        ImageTypeRightEye = 16,
        ImageTypeStill = 0x40000,
    };
    enum ImageOrientation : unsigned {
        ImageOrientationNone = 0,
        ImageOrientationUpright = 1,
    };
    // How a file is read: movies and MP4 files with the movie reader, AVI files with the AVI one.
    enum FileType : unsigned {
        FileTypeNone = 0,
        FileTypeMovie = 1,
        FileTypeAVI = 2,
        FileTypeMP4 = 3,
    };
    // The encode format the codec reports for a clip.
    enum VideoEncodeFormat : unsigned {
        VideoEncodeFormatNone = 0,
        VideoEncodeFormatYCbCr422 = 1,
        VideoEncodeFormatBayer = 2,
        VideoEncodeFormatRGB444 = 3,
        VideoEncodeFormatRGBA4444 = 4,
        VideoEncodeFormatYCbCr444 = 5,
    };
    enum Endian : unsigned {
        EndianNone = 0,
        EndianLittle = 1,
        EndianBig = 2,
    };
};
