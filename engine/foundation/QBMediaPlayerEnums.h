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
    enum ImageTypes : unsigned {
        ImageTypeLeftEye = 8,  // also the main image of a mono frame
        ImageTypeRightEye = 16,
    };
    enum ImageOrientation : unsigned {
        ImageOrientationNone = 0,
        ImageOrientationUpright = 1,
    };
    enum Endian : unsigned {
        EndianNone = 0,
        EndianLittle = 1,
        EndianBig = 2,
    };
};
