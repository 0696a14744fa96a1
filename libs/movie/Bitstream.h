#pragma once
// Packs fields of 0 to 32 bits, most significant bit first, into a byte stream and unpacks
// them again, with the Exp-Golomb codes ue(v) and se(v) of H.264 on top. Bits are gathered in
// a 32-bit register and move to and from the stream a whole word at a time. Misuse of the
// contract (a value wider than its field, a field over 32 bits, padding to less than was
// written) stops the program; the bit layer has no error results.

#include "libs/movie/Stream.h"

#include <cstdint>
#include <cstdio>

class Bitstream {
public:
    static constexpr int bit_field_size = 32;
    static constexpr int bit_buffer_size = 32;

    Bitstream() = default;
    // A memory stream over the caller's block, which stays the caller's.
    Bitstream(void* block, unsigned long size, Stream::ACCESS access);
    // A file stream over an open file, closed when the bit stream is destroyed.
    Bitstream(FILE* file, Stream::ACCESS access);
    // Opens the path ("rb" or "wb"); IsOpen() tells whether that worked.
    Bitstream(const char* path, Stream::ACCESS access);
    // Takes over a stream open for reading.
    explicit Bitstream(Stream* stream);
    // Pending bits are not written: a writer calls PadBytes, Flush or Close first.
    ~Bitstream();
    Bitstream(const Bitstream&) = delete;
    Bitstream& operator=(const Bitstream&) = delete;

    // For a bit stream that holds no stream yet; each empties the bit buffer.
    bool Open(const char* path, Stream::ACCESS access);
    bool Open(FILE* file);
    bool Open(Stream* stream);
    bool Open(void* block, unsigned long size, Stream::ACCESS access);
    bool IsOpen() const { return m_stream && m_stream->GetAccess() != Stream::ACCESS_NONE; }

    // Writes pending bits of a stream open for writing, then closes it; false without a stream.
    bool Close();
    void Flush();
    void PutBuffer() { Flush(); }
    bool Reset(Stream::ACCESS access);

    void PutBits(uint32_t bits, int n);
    uint32_t GetBits(int n);
    void GetBuffer();
    void PadBytes(unsigned long total);

    void PutGolomb(uint32_t value);
    // More than 31 leading zero bits (no ue(v) value fits) give 0xFFFFFFFF.
    uint32_t GetGolomb();
    void PutSignedGolomb(int32_t value);
    // More than 31 leading zero bits give INT32_MIN.
    int32_t GetSignedGolomb();

    uint8_t ReadByte();
    // Reading NAL unit payloads: bytes are taken one at a time and an emulation-prevention
    // byte 03 after two zero bytes is dropped. Off after every constructor.
    void SetEmulationPrevention(bool on) { m_emulation_prevention = on; m_zero_count = 0; }

    Stream* GetStream() const { return m_stream; }

private:
    void EmptyBuffer() { m_bit_buffer = 0; m_bit_count = 0; }
    void WriteWord(uint32_t word);

    uint32_t m_bit_buffer = 0;
    int m_bit_count = 0;
    uint32_t m_zero_count = 0;
    Stream* m_stream = nullptr;
    bool m_emulation_prevention = false;
};
