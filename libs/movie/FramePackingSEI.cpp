#include "libs/movie/FramePackingSEI.h"

#include "libs/movie/Bitstream.h"

#include <cstring>

std::size_t CopyPayload(std::uint8_t* destination, const std::uint8_t* source, std::size_t length)
{
    std::size_t written = 0;
    int zeros = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (zeros >= 2 && source[i] <= 3) {
            destination[written++] = 3;
            zeros = 0;
        }
        destination[written++] = source[i];
        zeros = source[i] == 0 ? zeros + 1 : 0;
    }
    return written;
}

std::size_t CreateFramePackingArrangement(std::uint8_t* destination)
{
    std::uint8_t raw[12] = {};
    {
        Bitstream bits(raw, sizeof raw, Stream::ACCESS_WRITE);
        bits.PutBits(0x06, 8);  // nal_ref_idc 0, SEI
        bits.PutBits(45, 8);    // frame_packing_arrangement
        bits.PutBits(8, 8);     // payload size
        bits.PutGolomb(0);      // arrangement id
        bits.PutBits(0, 1);     // cancel flag
        bits.PutBits(3, 7);     // side by side
        bits.PutBits(0, 1);     // quincunx sampling
        bits.PutBits(1, 6);     // content interpretation: frame 0 is the left view
        bits.PutBits(0, 6);     // flipping, field views, current frame, self-contained flags
        bits.PutBits(0, 16);    // grid positions
        bits.PutBits(0, 8);     // reserved byte
        bits.PutGolomb(1);      // repetition period
        bits.PutBits(0, 1);     // extension flag
        bits.PadBytes(sizeof raw);
        bits.Close();
    }
    // The last byte is the RBSP trailing bits; emulation prevention comes after it so that
    // the zeros in front of it are not mistaken for a start-code prefix.
    raw[sizeof raw - 1] = 0x80;
    return CopyPayload(destination, raw, sizeof raw);
}

void FramePackingPrefix(std::uint8_t (&destination)[kFramePackingPrefixSize])
{
    const std::size_t length = CreateFramePackingArrangement(destination + 4);
    destination[0] = std::uint8_t(length >> 24);
    destination[1] = std::uint8_t(length >> 16);
    destination[2] = std::uint8_t(length >> 8);
    destination[3] = std::uint8_t(length);
}
