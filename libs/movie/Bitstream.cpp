/*
 * Keeps pending bits left-aligned in a 32-bit register, with the unused low bits zero, and nearly
 * every operation here relies on that shape. PutBits fills the register from the top and hands it
 * to WriteWord once a field no longer fits; GetBits takes bits off the top and calls GetBuffer
 * when too few remain. The Golomb coders are built purely on these two. Reading and writing share
 * the one register and the one owned stream, so a writer has to flush its last partial word before
 * the stream is closed, padded or reset.
 */
#include "libs/movie/Bitstream.h"

#include "libs/movie/FatalAssert.h"

#include <climits>

namespace {

// Entry i is 2^i - 1.
constexpr uint32_t g_bitmask[33] = {
    0x00000000, 0x00000001, 0x00000003, 0x00000007, 0x0000000F, 0x0000001F, 0x0000003F,
    0x0000007F, 0x000000FF, 0x000001FF, 0x000003FF, 0x000007FF, 0x00000FFF, 0x00001FFF,
    0x00003FFF, 0x00007FFF, 0x0000FFFF, 0x0001FFFF, 0x0003FFFF, 0x0007FFFF, 0x000FFFFF,
    0x001FFFFF, 0x003FFFFF, 0x007FFFFF, 0x00FFFFFF, 0x01FFFFFF, 0x03FFFFFF, 0x07FFFFFF,
    0x0FFFFFFF, 0x1FFFFFFF, 0x3FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};

// Shifts that give 0 for a count of 32 rather than being undefined.
inline uint32_t shl(uint32_t v, int n) { return n >= 32 ? 0 : v << n; }
// Counts of 32 do occur: an empty register makes GetBits shift by the full width, and PutBits does
// so when a 32-bit field meets a full register.
inline uint32_t shr(uint32_t v, int n) { return n >= 32 ? 0 : v >> n; }

}  // namespace

Bitstream::Bitstream(void* block, unsigned long size, Stream::ACCESS access)
{
    // Open requires a null m_stream, which the member initialisers have already provided; its
    // result is not passed on.
    Open(block, size, access);
}

Bitstream::Bitstream(FILE* file, Stream::ACCESS access)
    : m_stream(new FileStream(file, file ? access : Stream::ACCESS_NONE))
{
}

Bitstream::Bitstream(const char* path, Stream::ACCESS access)
    : m_stream(new FileStream(path, access))
{
}

Bitstream::Bitstream(Stream* stream) : m_stream(stream)
{
    // The pointer is tested first, so a null stream stops the program here and is not
    // dereferenced.
    QB_FATAL_ASSERT(m_stream && m_stream->GetAccess() == Stream::ACCESS_READ);
}

Bitstream::~Bitstream()
{
    delete m_stream;
}

bool Bitstream::Open(const char* path, Stream::ACCESS access)
{
    QB_FATAL_ASSERT(m_stream == NULL);
    auto* stream = new FileStream();
    // Stored before the open is tried, so the destructor frees the stream object even when opening
    // fails.
    m_stream = stream;
    EmptyBuffer();
    return stream->Open(path, access);
}

bool Bitstream::Open(FILE* file)
{
    QB_FATAL_ASSERT(file != NULL);
    QB_FATAL_ASSERT(m_stream == NULL);
    m_stream = new FileStream(file, Stream::ACCESS_READ);
    EmptyBuffer();
    return true;
}

bool Bitstream::Open(Stream* stream)
{
    QB_FATAL_ASSERT(stream != NULL);
    QB_FATAL_ASSERT(stream->GetAccess() == Stream::ACCESS_READ);
    QB_FATAL_ASSERT(m_stream == NULL);
    // Ownership passes here: the destructor deletes the stream, so the caller must not.
    m_stream = stream;
    EmptyBuffer();
    return true;
}

bool Bitstream::Open(void* block, unsigned long size, Stream::ACCESS access)
{
    QB_FATAL_ASSERT(m_stream == NULL);
    auto* stream = new MemoryStream();
    m_stream = stream;
    EmptyBuffer();
    return stream->Open(block, size, access);
}

bool Bitstream::Close()
{
    if (!m_stream)
        return false;
    if (m_stream->GetAccess() == Stream::ACCESS_WRITE && m_bit_count > 0)
        Flush();
    // The closed stream object stays in m_stream until the destructor, so a later Open on this
    // object still stops at its null check.
    m_stream->Close();
    return true;
}

void Bitstream::WriteWord(uint32_t word)
{
    // Most significant byte first, so that the first bit put becomes the top bit of the first
    // byte, whatever the byte order of the machine.
    const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8),
                              uint8_t(word)};
    if (m_stream)
        m_stream->Write(bytes, sizeof bytes);
}

void Bitstream::Flush()
{
    // Even one pending bit costs a whole word: the other 31 go out as zeros, and the output grows
    // by four bytes.
    if (m_bit_count > 0)
        WriteWord(m_bit_buffer);
    EmptyBuffer();
}

bool Bitstream::Reset(Stream::ACCESS access)
{
    // Pending bits are discarded, not written, so a writer has to call Flush before this. The zero
    // count goes too, since zeros read before the reset must not pair with bytes read after it.
    EmptyBuffer();
    m_zero_count = 0;
    return m_stream && m_stream->Reset(access);
}

void Bitstream::PutBits(uint32_t bits, int n)
{
    QB_FATAL_ASSERT(0 <= n && n <= bit_field_size);
    // No bit above the field may be set. For n = 5 the mask is g_bitmask[27] << 5 = 0xFFFFFFE0, so
    // 31 passes and 32 stops the program.
    QB_FATAL_ASSERT_MSG(n == bit_field_size || (bits & shl(g_bitmask[bit_field_size - n], n)) == 0,
                        "(bits & (g_bitmask[bit_field_size - n] << n)) == 0");
    const int unused_bit_count = bit_buffer_size - m_bit_count;
    QB_FATAL_ASSERT((m_bit_buffer & g_bitmask[unused_bit_count]) == 0);
    if (n == 0)
        return;

    const int free = unused_bit_count;
    // A field that fits exactly leaves the register full at 32 bits and unwritten; the next
    // non-empty field or Flush sends it.
    if (n <= free) {
        m_bit_buffer |= shl(bits, free - n);
        m_bit_count += n;
        return;
    }
    // The value straddles the word: its high bits end this word, its low bits start the next.
    m_bit_buffer |= shr(bits, n - free);
    WriteWord(m_bit_buffer);
    // With 30 bits pending and the 5-bit value 10110, free is 2: the top bits 10 complete the old
    // word, and the low 3 bits 110 move to the top of the new one, leaving m_bit_count at 3.
    const int low = n - free;
    m_bit_buffer = shl(bits & g_bitmask[low], bit_buffer_size - low);
    m_bit_count = low;
}

void Bitstream::GetBuffer()
{
    QB_FATAL_ASSERT(m_bit_count == 0);
    uint32_t word = 0;
    if (m_emulation_prevention) {
        // ReadByte takes this path straight from the stream; only with emulation prevention off
        // does it go through GetBits, so the two never recurse into each other.
        for (int i = 0; i < 4; ++i)
            word = (word << 8) | ReadByte();
    } else {
        // Past the end of the data the bits read as zero.
        uint8_t bytes[4] = {};
        if (m_stream && m_stream->Read(bytes, sizeof bytes, nullptr))
            word = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
                   bytes[3];
    }
    m_bit_buffer = word;
    m_bit_count = bit_buffer_size;
}

uint32_t Bitstream::GetBits(int n)
{
    QB_FATAL_ASSERT(0 <= n && n <= bit_field_size);
    QB_FATAL_ASSERT(m_bit_count > 0 || m_bit_buffer == 0);
    if (n == 0)
        return 0;

    uint32_t bits;
    if (n <= m_bit_count) {
        bits = shr(m_bit_buffer, bit_buffer_size - n);
        m_bit_buffer = shl(m_bit_buffer, n);
        m_bit_count -= n;
    } else {
        // The pending bits form the top of the result, the next word the rest.
        const int high_bit_count = m_bit_count;
        bits = shr(m_bit_buffer, bit_buffer_size - high_bit_count);
        // GetBuffer insists on a count of zero, so the old bits must be saved in `bits` and the
        // register emptied first. With 2 bits left and n = 5, 2 come from the old word and 3 from
        // the new one, which keeps 29.
        EmptyBuffer();
        GetBuffer();
        const int low_bit_count = n - high_bit_count;
        QB_FATAL_ASSERT(low_bit_count > 0);
        QB_FATAL_ASSERT(m_bit_count >= low_bit_count);
        bits = shl(bits, low_bit_count) | shr(m_bit_buffer, bit_buffer_size - low_bit_count);
        m_bit_buffer = shl(m_bit_buffer, low_bit_count);
        m_bit_count -= low_bit_count;
    }
    QB_FATAL_ASSERT(0 <= m_bit_count && m_bit_count <= bit_buffer_size);
    QB_FATAL_ASSERT((m_bit_buffer & g_bitmask[bit_buffer_size - m_bit_count]) == 0);
    QB_FATAL_ASSERT((bits & ~g_bitmask[n]) == 0);
    return bits;
}

void Bitstream::PadBytes(unsigned long total_size)
{
    // Comes first so that the pending word is counted in ActualSize before the missing bytes are
    // worked out.
    Flush();
    if (m_stream && m_stream->ActualSize() < total_size)
        m_stream->PadBytes(total_size - m_stream->ActualSize());
    QB_FATAL_ASSERT(m_bit_count == 0 && m_stream->ActualSize() == total_size);
}

void Bitstream::PutGolomb(uint32_t value)
{
    // ue(v) has no code for 2^32 - 1.
    if (value == 0xFFFFFFFF)
        return;
    const uint32_t code = value + 1;
    // m is the number of bits after the leading one. Value 4 gives code 5 (101) and m = 2, written
    // as 00 then 101. Two calls are needed because the whole code can reach 63 bits, more than one
    // field holds.
    const int m = 31 - __builtin_clz(code);
    PutBits(0, m);
    PutBits(code, m + 1);
}

uint32_t Bitstream::GetGolomb()
{
    int m = 0;
    while (GetBits(1) == 0) {
        // 32 zeros: no 32-bit value has such a code (and a stream of zeros must not spin).
        if (++m > 31)
            return 0xFFFFFFFF;
    }
    // The loop has already consumed the leading one, so it is added back. For 00101, m is 2 and
    // the remaining bits 01 give 4 + 1 - 1 = 4.
    return (uint32_t(1) << m) + GetBits(m) - 1;
}

void Bitstream::PutSignedGolomb(int32_t value)
{
    // -2^31 would need the code 2^32, which ue(v) cannot hold.
    QB_FATAL_ASSERT(value != INT32_MIN);
    // Positive v maps to 2v - 1 and negative v to -2v, so 3 becomes 5 and -3 becomes 6;
    // GetSignedGolomb tells the sign from the parity.
    if (value == 0)
        PutGolomb(0);
    else if (value > 0)
        PutGolomb(2 * uint32_t(value) - 1);
    else
        PutGolomb(2 * uint32_t(-value));
}

int32_t Bitstream::GetSignedGolomb()
{
    // The code comes from the data, so any ue(v) value can arrive: each up to 0xFFFFFFFE maps
    // into 32 bits, and the code without a value gives INT32_MIN, which no se(v) code writes.
    const uint32_t k = GetGolomb();
    if (k == 0xFFFFFFFF)
        return INT32_MIN;
    if (k & 1)
        return int32_t((uint64_t(k) + 1) / 2);
    return -int32_t(k / 2);
}

uint8_t Bitstream::ReadByte()
{
    if (!m_emulation_prevention)
        return uint8_t(GetBits(8));
    // The zero count lives in the object, so a 00 00 03 sequence split between two register
    // refills is still recognised. In 00 00 03 00 00 03 both 03 bytes are dropped, because the
    // first drop restarts the count.
    while (true) {
        uint8_t byte = 0;
        unsigned long actual_size = 0;
        if (!m_stream || !m_stream->Read(&byte, sizeof byte, &actual_size))
            return 0;
        QB_FATAL_ASSERT(actual_size == sizeof(byte));
        if (byte == 0x03 && m_zero_count >= 2) {
            m_zero_count = 0;
            continue;
        }
        if (byte == 0)
            m_zero_count = m_zero_count < 2 ? m_zero_count + 1 : 2;
        else
            m_zero_count = 0;
        return byte;
    }
}
