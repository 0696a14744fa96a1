/*
 * Reads, writes and prints the two nested atoms that tell a player how to draw time-code text. The
 * outer one is a plain header around the inner one, which holds the font, size, colours and a
 * length-prefixed font name. Reads put the cursor back where they began when they fail, and
 * otherwise leave it at the atom's end. Size has to match what Write emits, as the outer size is
 * built from the inner one.
 */
#include "libs/movie/TimeCodeMediaHandlerAtom.h"

#include <cstring>

namespace QuorbeamQuickTime64Atom {

TimeCodeMediaInformationAtom::TimeCodeMediaInformationAtom() : QuickTimeAtomStandardToFlags(FourCC("tcmi")) {
    SetFlags(1);
    static const char kFont[] = "Helvetica";
    // Nine characters, so the length byte is 9 and the stored name takes ten bytes.
    fontName.assign(1, static_cast<char>(sizeof kFont - 1));
    fontName += kFont;
}

// Delegating builds the base atom and gives the reserved word its 0; the assignment then replaces
// the default font and colours.
TimeCodeMediaInformationAtom::TimeCodeMediaInformationAtom(const TimeCodeMediaInformationAtom& other)
    : TimeCodeMediaInformationAtom() {
    *this = other;
}

TimeCodeMediaInformationAtom& TimeCodeMediaInformationAtom::operator=(const TimeCodeMediaInformationAtom& other) {
    if (this == &other) return *this;
    size = other.size;
    type = other.type;
    version = other.version;
    std::memcpy(flags, other.flags, 3);
    textFont = other.textFont;
    textFace = other.textFace;
    textSize = other.textSize;
    std::memcpy(textColor, other.textColor, sizeof textColor);
    std::memcpy(backgroundColor, other.backgroundColor, sizeof backgroundColor);
    fontName = other.fontName;
    return *this;
}

int TimeCodeMediaInformationAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtomStandardToFlags::Read(buffer, FourCC("tcmi")) != kOk || !Fits(buffer, start) ||
        !buffer.ReadUInt16BE(textFont) || !buffer.ReadUInt16BE(textFace) || !buffer.ReadUInt16BE(textSize) ||
        !buffer.ReadUInt16BE(reserved))
        return fail();
    for (auto& c : textColor)
        if (!buffer.ReadUInt16BE(c)) return fail();
    for (auto& c : backgroundColor)
        if (!buffer.ReadUInt16BE(c)) return fail();
    fontName.clear();
    const int64_t end = start + static_cast<int64_t>(size);
    // What is left after the colours is the name; an atom that ends there has none.
    if (buffer.Cursor() < end) {
        std::string bytes(static_cast<size_t>(end - buffer.Cursor()), '\0');
        if (!buffer.ReadBytes(bytes.data(), bytes.size())) return fail();
        // Cut at the first zero byte, which drops padding; a length byte of 0 therefore leaves the
        // name empty.
        fontName.assign(bytes.c_str(), strnlen(bytes.c_str(), bytes.size()));
    }
    SkipToEnd(buffer, start);
    return kOk;
}

// The 24 bytes are version and flags (4), four 16-bit words (8) and two colours of three 16-bit
// values (12). The name adds its length byte and characters; an empty one adds nothing.
uint64_t TimeCodeMediaInformationAtom::Size() const { return HeaderLength() + 24 + fontName.size(); }

int TimeCodeMediaInformationAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteUInt16BE(textFont) ||
        !buffer.WriteUInt16BE(textFace) || !buffer.WriteUInt16BE(textSize) || !buffer.WriteUInt16BE(reserved))
        return kNoRoom;
    for (auto c : textColor)
        if (!buffer.WriteUInt16BE(c)) return kNoRoom;
    for (auto c : backgroundColor)
        if (!buffer.WriteUInt16BE(c)) return kNoRoom;
    if (!buffer.WriteBytes(fontName.data(), fontName.size())) return kNoRoom;
    return kOk;
}

void TimeCodeMediaInformationAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "TimeCodeMediaInformationAtom");
    const unsigned n = indent + 1;
    DumpFullHeader(out, n);
    out.Line(n, "TextFont: %u", textFont);
    out.Line(n, "TextFace: %u", textFace);
    out.Line(n, "TextSize: %u", textSize);
    out.Line(n, "TextColor: %u %u %u", textColor[0], textColor[1], textColor[2]);
    out.Line(n, "BackgroundColor: %u %u %u", backgroundColor[0], backgroundColor[1], backgroundColor[2]);
    if (!fontName.empty()) {
        // As many characters as the length byte gives, never more than are held.
        const size_t count = std::min<size_t>(static_cast<uint8_t>(fontName[0]), fontName.size() - 1);
        // Starts one past the length byte, and the precision stops the print after count
        // characters.
        out.Line(n, "Name: %.*s", static_cast<int>(count), fontName.c_str() + 1);
    }
    out.End(indent, "TimeCodeMediaInformationAtom");
}

int TimeCodeMediaHandlerAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    // PeekChild tests the inner atom against the end of this one before it is read, so a child
    // reaching beyond its parent fails the whole read.
    if (QuickTimeAtom::Read(buffer, FourCC("tmcd")) != kOk || !Fits(buffer, start) ||
        PeekChild(buffer, start + static_cast<int64_t>(size), nullptr, nullptr) != kOk ||
        information.Read(buffer) != kOk) {
        buffer.SetCursor(start);
        return kShortData;
    }
    // Anything that follows the inner atom is passed over.
    SkipToEnd(buffer, start);
    return kOk;
}

int TimeCodeMediaHandlerAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    if (information.Write(buffer) != kOk) return kShortData;
    return kOk;
}

void TimeCodeMediaHandlerAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "TimeCodeMediaHandlerAtom");
    DumpHeader(out, indent + 1);
    information.Dump(out, indent + 1);
    out.End(indent, "TimeCodeMediaHandlerAtom");
}

}  // namespace QuorbeamQuickTime64Atom
