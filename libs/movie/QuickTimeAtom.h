#pragma once
// The atom model shared by every atom class: the header with 32- and 64-bit sizes, the two
// full-atom bases, the child search, atoms kept as opaque bytes, the indented dump and the
// result codes. Every read is bounded by the buffer and by its parent: a size below the
// header, a size past the parent's end or past the data answers kShortData (4).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/movie/QuickTimeFileBuffer.h"

namespace QuorbeamQuickTime64Atom {

enum Result : int {
    kOk = 0,
    kBadArgument = 1,
    kAbsent = 2,
    kNotFound = 3,
    kShortData = 4,
    kNoRoom = 5,
    kWrongType = 6,
    kNoMemory = 7,
    kRefused = 8,
    kEmpty = 10,
    kZeroSize = 11,
};

constexpr uint32_t FourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}
std::string FourCCText(uint32_t code);

// Where a dump goes: standard output (Print) or a string (Cat). Cat builds each formatted
// piece in a bounded scratch line, so text taken from a file can never overrun it.
class DumpSink {
public:
    explicit DumpSink(std::string* text) : text_(text) {}
    bool IsCat() const { return text_ != nullptr; }
    // indent copies of "|\t", the formatted text, a line break.
    void Line(unsigned indent, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Prefix(unsigned indent);
    void Text(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Raw(const char* bytes, size_t n);
    void Begin(unsigned indent, const char* name) { Line(indent, "***** %s Begin", name); }
    void End(unsigned indent, const char* name) { Line(indent, "***** %s End", name); }

private:
    std::string* text_;
};

class QuickTimeAtom {
public:
    explicit QuickTimeAtom(uint32_t type = 0) : type(type) {}
    virtual ~QuickTimeAtom() = default;
    QuickTimeAtom(const QuickTimeAtom&) = default;
    QuickTimeAtom& operator=(const QuickTimeAtom&) = default;

    // Untyped header read: 0, 4 (short data, or a size below the header), 11 (size field 0).
    virtual int Read(FileBuffer& buffer);
    // Typed header read: 6 for another type; a size field of 0 is taken as size 0.
    virtual int Read(FileBuffer& buffer, uint32_t expectedType);
    // Header with the size from Size(); 5 when there is no room.
    virtual int Write(FileBuffer& buffer);
    virtual uint64_t Size() const { return HeaderLength(); }
    uint32_t Type() const { return type; }

    void Print(unsigned indent) const;
    void Cat(std::string* text, unsigned indent) const;
    virtual void Dump(DumpSink& out, unsigned indent) const;

    // Looks for a sibling of `type` among the atoms at the cursor within `range` bytes: 0
    // found (cursor at its header), 3 not found, 4 a sibling whose size is below its header
    // or runs past the range.
    static int Find(FileBuffer& buffer, uint32_t type, uint64_t range);
    static uint32_t GetFourccOfCurrentAtom(FileBuffer& buffer);
    // Looks at the header of the child at the cursor without moving: 0 with its type and size,
    // 11 for a size field of 0, 4 for a header that does not fit before `parentEnd`, a size
    // below its header or a child that runs past `parentEnd`.
    static int PeekChild(const FileBuffer& buffer, int64_t parentEnd, uint32_t* type, uint64_t* size);

    uint64_t size = 0;
    uint32_t type = 0;

protected:
    unsigned HeaderLength() const { return (size >> 32) ? 16 : 8; }
    int ReadHeader(FileBuffer& buffer, bool typed, uint32_t expectedType);
    // The atom read from `start` must end inside the data, and the cursor must not be past
    // its end already.
    bool Fits(const FileBuffer& buffer, int64_t start) const;
    // Whether `count` entries of `entryBytes` each fit between the cursor and the atom's end.
    // False as well when the cursor is already past the end: a table atom may declare a size
    // shorter than its own header and count.
    bool HoldsEntries(const FileBuffer& buffer, int64_t start, uint64_t count, uint64_t entryBytes) const;
    // Cursor to the atom's end when that lies inside the data.
    void SkipToEnd(FileBuffer& buffer, int64_t start) const;
    void DumpHeader(DumpSink& out, unsigned indent) const;
};

class QuickTimeAtomStandardToFlags : public QuickTimeAtom {
public:
    using QuickTimeAtom::QuickTimeAtom;
    int Read(FileBuffer& buffer) override;
    int Read(FileBuffer& buffer, uint32_t expectedType) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return HeaderLength() + 4; }
    void Dump(DumpSink& out, unsigned indent) const override;

    uint8_t version = 0;
    uint8_t flags[3] = {0, 0, 0};
    uint32_t Flags() const { return (uint32_t(flags[0]) << 16) | (uint32_t(flags[1]) << 8) | flags[2]; }
    void SetFlags(uint32_t f) {
        flags[0] = uint8_t(f >> 16);
        flags[1] = uint8_t(f >> 8);
        flags[2] = uint8_t(f);
    }

protected:
    void DumpFullHeader(DumpSink& out, unsigned indent) const;
};

// Version 1 of the time-based atoms ('mvhd', 'tkhd', 'mdhd') carries 64-bit times.
class QuickTimeAtomStandardToModificationTime : public QuickTimeAtomStandardToFlags {
public:
    explicit QuickTimeAtomStandardToModificationTime(uint32_t type = 0);
    int Read(FileBuffer& buffer) override;
    int Read(FileBuffer& buffer, uint32_t expectedType) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return HeaderLength() + 4 + TimeWidth() * 2; }
    void Dump(DumpSink& out, unsigned indent) const override;

    static uint32_t GetNumSecondsSinceMidnightJanuaryFirst1904();

    uint64_t creationTime;
    uint64_t modificationTime;

protected:
    unsigned TimeWidth() const { return version == 1 ? 8 : 4; }
    bool ReadTimeValue(FileBuffer& buffer, uint64_t& v) const;
    bool WriteTimeValue(FileBuffer& buffer, uint64_t v) const;
    void DumpTimes(DumpSink& out, unsigned indent) const;
};

class UnparsedAtom : public QuickTimeAtom {
public:
    UnparsedAtom() = default;
    UnparsedAtom(const UnparsedAtom& other);
    UnparsedAtom& operator=(const UnparsedAtom& other);
    UnparsedAtom(UnparsedAtom&&) = default;
    UnparsedAtom& operator=(UnparsedAtom&&) = default;
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return HeaderLength() + payloadLength; }
    void Dump(DumpSink& out, unsigned indent) const override;

    std::unique_ptr<uint8_t[]> payload;
    uint64_t payloadLength = 0;
};

// Children kept without being understood, one per type, written in ascending type order.
using UnparsedAtomMap = std::map<uint32_t, UnparsedAtom>;
uint64_t DiskSizeOfUnparsedAtoms(const UnparsedAtomMap& atoms);
// Walks the children from `body` to `end` and keeps those whose type is not in `known`, the
// first of each type; 4 for a child that breaks the bounds. The cursor is left at `body`.
int KeepOtherChildren(FileBuffer& buffer, int64_t body, int64_t end, const uint32_t* known, size_t knownCount,
                      UnparsedAtomMap& kept);

// An owned, deep-copied pointer for the optional children of an atom.
template <class T>
class CopyPtr {
public:
    CopyPtr() = default;
    explicit CopyPtr(T* p) : p_(p) {}
    CopyPtr(const CopyPtr& o) : p_(o.p_ ? Clone(*o.p_) : nullptr) {}
    CopyPtr& operator=(const CopyPtr& o) {
        if (this != &o) p_.reset(o.p_ ? Clone(*o.p_) : nullptr);
        return *this;
    }
    CopyPtr(CopyPtr&&) noexcept = default;
    CopyPtr& operator=(CopyPtr&&) noexcept = default;
    T* get() const { return p_.get(); }
    T* operator->() const { return p_.get(); }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset(T* p = nullptr) { p_.reset(p); }

private:
    static T* Clone(const T& t) {
        if constexpr (requires { t.Clone(); }) return t.Clone();
        else return new T(t);
    }
    std::unique_ptr<T> p_;
};

// Finds the child `code` of the atom whose body starts at `body` and runs `range` bytes: 0
// found (cursor at its header), 3 not found, 4 a child that breaks the bounds.
inline int FindChild(FileBuffer& buffer, int64_t body, uint64_t range, uint32_t code) {
    buffer.SetCursor(body);
    return QuickTimeAtom::Find(buffer, code, range);
}

// Visits the children from the cursor to `end`: `visit(code, size)` with the cursor at each
// child's header, then on to the next child whatever the visit read. Stops at fewer than 8
// bytes left or a size field of 0; 4 for a child that breaks the bounds or a visit that fails.
template <class Visit>
int ForEachChild(FileBuffer& buffer, int64_t end, Visit&& visit) {
    while (end - buffer.Cursor() >= 8) {
        const int64_t at = buffer.Cursor();
        uint32_t code = 0;
        uint64_t childSize = 0;
        const int r = QuickTimeAtom::PeekChild(buffer, end, &code, &childSize);
        if (r == kZeroSize) break;
        if (r != kOk || !visit(code, childSize)) return kShortData;
        buffer.SetCursor(at + static_cast<int64_t>(childSize));
    }
    return kOk;
}

// Reads `fresh` (which it owns) from the cursor into `slot`: 0, or 4 when it fails to read or
// is null, leaving `slot` as it was.
template <class T>
int ReadInto(FileBuffer& buffer, CopyPtr<T>& slot, T* fresh) {
    std::unique_ptr<T> atom(fresh);
    if (!atom || atom->Read(buffer) != kOk) return kShortData;
    slot.reset(atom.release());
    return kOk;
}

// Reads the optional child `code` into `slot`, which is emptied first: 0 read or absent, 4 a
// child that breaks the bounds or fails to read (or `fresh` is null). Takes ownership of `fresh`.
template <class T>
int ReadOptionalChild(FileBuffer& buffer, int64_t body, uint64_t range, uint32_t code, CopyPtr<T>& slot, T* fresh) {
    std::unique_ptr<T> atom(fresh);
    slot.reset();
    const int r = FindChild(buffer, body, range, code);
    if (r == kNotFound) return kOk;
    if (r != kOk) return kShortData;
    return ReadInto(buffer, slot, atom.release());
}

// Helpers for the header-length rule and real-number dumps.
inline unsigned HeaderLengthFor(uint64_t size) { return (size >> 32) ? 16 : 8; }
inline double Fixed16(uint32_t v) { return double(float(v >> 16) + float(v & 0xFFFF) / 65536.0f); }
inline double Fixed30(uint32_t v) { return double(float(v >> 30) + float(v & 0x3FFFFFFF) / 1073741824.0f); }
uint32_t ToFixed16(float v);

}  // namespace QuorbeamQuickTime64Atom
