#pragma once
// The time-code handler 'tmcd' inside 'gmhd' and its 'tcmi' atom: how a player draws the
// time code as text.

#include "libs/movie/QuickTimeAtom.h"

namespace QuorbeamQuickTime64Atom {

class TimeCodeMediaInformationAtom : public QuickTimeAtomStandardToFlags {
public:
    TimeCodeMediaInformationAtom();
    TimeCodeMediaInformationAtom(const TimeCodeMediaInformationAtom& other);
    // Copies all but the reserved word.
    TimeCodeMediaInformationAtom& operator=(const TimeCodeMediaInformationAtom& other);
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;

    uint16_t textFont = 21;
    uint16_t textFace = 0;
    uint16_t textSize = 10;
    uint16_t reserved = 0;
    uint16_t textColor[3] = {0, 0, 0};
    uint16_t backgroundColor[3] = {65535, 65535, 65535};
    // The font name as stored: a length byte, then the characters. Empty: no name.
    std::string fontName;
};

class TimeCodeMediaHandlerAtom : public QuickTimeAtom {
public:
    TimeCodeMediaHandlerAtom() : QuickTimeAtom(FourCC("tmcd")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return HeaderLength() + information.Size(); }
    void Dump(DumpSink& out, unsigned indent) const override;
    TimeCodeMediaInformationAtom information;
};

}  // namespace QuorbeamQuickTime64Atom
