// Reads arbitrary bytes through the bit stream: fixed fields, ue(v) and se(v) codes and bytes,
// with and without emulation prevention, in an order the input chooses.
// Seeds: fuzz/seeds/bitstream (H.264 parameter sets as the tests' encoder writes them).
#include "libs/movie/Bitstream.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte: emulation prevention and how many of the next bytes are operations.
    const bool emulation = data[0] & 1;
    const size_t ops = std::min<size_t>(data[0] >> 1, size - 1);
    std::vector<uint8_t> stream(data + 1 + ops, data + size);
    Bitstream bits(stream.data(), stream.size(), Stream::ACCESS_READ);
    bits.SetEmulationPrevention(emulation);
    volatile uint32_t sink = 0;
    for (size_t i = 0; i < ops + 64; ++i) {
        const uint8_t op = i < ops ? data[1 + i] : uint8_t(i);
        switch (op & 3) {
        case 0: sink = sink + bits.GetBits((op >> 2) % 33); break;
        case 1: sink = sink + bits.GetGolomb(); break;
        case 2: sink = sink + uint32_t(bits.GetSignedGolomb()); break;
        case 3: sink = sink + bits.ReadByte(); break;
        }
    }
    return 0;
}
