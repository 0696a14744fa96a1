#pragma once
// The common record at the head of every sample description entry.

#include "libs/movie/QuickTimeAtom.h"

namespace QuorbeamQuickTime64Atom {

class SampleDescriptionQB {
public:
    SampleDescriptionQB() = default;
    virtual ~SampleDescriptionQB() = default;
    SampleDescriptionQB(const SampleDescriptionQB&) = default;
    // Through the common record only the common fields are copied.
    virtual SampleDescriptionQB& operator=(const SampleDescriptionQB& other);
    virtual SampleDescriptionQB* Clone() const { return new SampleDescriptionQB(*this); }

    // Reads the 16 common bytes; the entry's declared size must lie inside the data.
    virtual int Read(FileBuffer& buffer);
    virtual int Write(FileBuffer& buffer);
    virtual uint64_t Size() const { return 16; }
    void Print(unsigned indent) const;
    void Cat(std::string* text, unsigned indent) const;
    virtual void Dump(DumpSink& out, unsigned indent) const;

    uint32_t size = 0;
    uint32_t dataFormat = FourCC("QBHD");
    uint8_t reserved[6] = {0, 0, 0, 0, 0, 0};
    uint16_t dataReferenceIndex = 1;

protected:
    void DumpCommon(DumpSink& out, unsigned indent) const;
    // The end of the entry read from `start`, bounded by the data.
    int64_t EntryEnd(int64_t start) const { return start + size; }
};

}  // namespace QuorbeamQuickTime64Atom
