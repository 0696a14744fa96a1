#pragma once
// 'hdlr' (the handler reference), 'dinf' and its data reference table 'dref'.

#include "libs/movie/QuickTimeAtom.h"

namespace QuorbeamQuickTime64Atom {

class HandlerReferenceAtom : public QuickTimeAtomStandardToFlags {
public:
    HandlerReferenceAtom() : QuickTimeAtomStandardToFlags(FourCC("hdlr")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;
    // Null without a name.
    const char* ComponentName() const { return hasName ? name.c_str() : nullptr; }

    uint32_t componentType = FourCC("mhlr");
    uint32_t componentSubtype = FourCC("vide");
    uint32_t componentManufacturer = FourCC("appl");
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
    bool hasName = false;
    std::string name;
    // Names come as a counted string (QuickTime) or a zero-terminated one (MP4); a name is
    // written back in the form it was read in, so a file read and written keeps it.
    bool counted = true;
};

class DataReferenceAtom : public QuickTimeAtomStandardToFlags {
public:
    enum DataReferenceTypeIndex { kAlis = 0, kRsrc = 1, kUrl = 2, kCios = 3 };
    static const uint32_t fourccs[4];

    class DataReference : public QuickTimeAtomStandardToFlags {
    public:
        DataReference() : QuickTimeAtomStandardToFlags(FourCC("alis")) { SetFlags(1); }
        int Read(FileBuffer& buffer) override;
        int Write(FileBuffer& buffer) override;
        uint64_t Size() const override { return HeaderLength() + 4 + data.size(); }
        void Dump(DumpSink& out, unsigned indent) const override;
        std::vector<uint8_t> data;
    };

    DataReferenceAtom() : QuickTimeAtomStandardToFlags(FourCC("dref")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;
    int SetDataReference(int index, const uint8_t* data, uint64_t length);

    uint32_t numberOfEntries = 0;
    std::vector<DataReference> entries;
};

class DataInformationAtom : public QuickTimeAtom {
public:
    DataInformationAtom() : QuickTimeAtom(FourCC("dinf")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return HeaderLength() + dataReference.Size(); }
    void Dump(DumpSink& out, unsigned indent) const override;
    DataReferenceAtom dataReference;
};

}  // namespace QuorbeamQuickTime64Atom
