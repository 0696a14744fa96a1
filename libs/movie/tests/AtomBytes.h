#pragma once
// Builds atoms byte by byte for the tests.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/movie/QuickTimeFileBuffer.h"

namespace movietest {

struct Bytes {
    std::vector<uint8_t> v;
    Bytes& u8(uint32_t x) {
        v.push_back(static_cast<uint8_t>(x));
        return *this;
    }
    Bytes& u16(uint32_t x) { return u8(x >> 8).u8(x); }
    Bytes& u32(uint32_t x) { return u16(x >> 16).u16(x); }
    Bytes& u64(uint64_t x) { return u32(static_cast<uint32_t>(x >> 32)).u32(static_cast<uint32_t>(x)); }
    Bytes& cc(const char* s) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(s[i]));
        return *this;
    }
    Bytes& text(const std::string& s) {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const Bytes& b) {
        v.insert(v.end(), b.v.begin(), b.v.end());
        return *this;
    }
    Bytes& zeros(size_t n) {
        v.insert(v.end(), n, 0);
        return *this;
    }
    size_t size() const { return v.size(); }
};

// An atom with an 8-byte header around `body`.
inline Bytes Atom(const char* type, const Bytes& body) {
    Bytes b;
    b.u32(static_cast<uint32_t>(8 + body.size())).cc(type).raw(body);
    return b;
}

// A full atom: version and flags in front of `body`.
inline Bytes FullAtom(const char* type, uint8_t version, uint32_t flags, const Bytes& body) {
    Bytes b;
    b.u8(version).u8(flags >> 16).u8(flags >> 8).u8(flags).raw(body);
    return Atom(type, b);
}

// A buffer that owns a copy of the bytes.
struct Buffer {
    explicit Buffer(const Bytes& b) : bytes(b.v) { buffer.Alloc(bytes.size(), bytes.data()); }
    std::vector<uint8_t> bytes;
    FileBuffer buffer;
};

// Writes an atom into a buffer of its Size() and returns the bytes.
template <class A>
std::vector<uint8_t> Written(A& atom, int* result = nullptr) {
    FileBuffer out;
    out.Alloc(atom.Size(), nullptr);
    int r = atom.Write(out);
    if (result) *result = r;
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Cursor());
}

}  // namespace movietest
