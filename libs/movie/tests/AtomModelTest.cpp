// The atom header, the child search, atoms kept as read and the dump.

#include <gtest/gtest.h>

#include "libs/movie/MovieAtom.h"
#include "libs/movie/tests/AtomBytes.h"

using namespace QuorbeamQuickTime64Atom;
using movietest::Atom;
using movietest::Buffer;
using movietest::Bytes;

namespace {

// The header must be whole before the cursor moves: a good read advances by 8 bytes, or 16 with a
// 64-bit size, and the failing rows expect an advance of 0.
TEST(AtomHeader, SizesAndFailuresLeaveTheCursorWhereItWas) {
    struct Case {
        Bytes bytes;
        int untyped;
        uint64_t size;
        int64_t advance;
    };
    // A 32-bit size of 1 says that the real size follows the type as 64 bits. The second row uses
    // 2^32, the first value that does not fit in 32 bits. The last row stops after six bytes, in
    // the middle of the type.
    const Case cases[] = {
        {Bytes().u32(16).cc("free").zeros(8), 0, 16, 8},
        {Bytes().u32(1).cc("mdat").u64(uint64_t{1} << 32), 0, uint64_t{1} << 32, 16},
        {Bytes().u32(0).cc("free"), kZeroSize, 0, 0},
        {Bytes().u32(1).cc("mdat").u32(0), kShortData, 0, 0},  // 64-bit size missing
        {Bytes().u32(5).cc("free").zeros(8), kShortData, 0, 0},  // below the header
        {Bytes().u32(1).cc("mdat").u64(15), kShortData, 0, 0},
        {Bytes().u32(8).u16(0x6672), kShortData, 0, 0},
    };
    for (const Case& c : cases) {
        Buffer b(c.bytes);
        QuickTimeAtom atom;
        EXPECT_EQ(atom.Read(b.buffer), c.untyped);
        EXPECT_EQ(b.buffer.Cursor(), c.advance);
        if (c.untyped == kOk) {
            EXPECT_EQ(atom.size, c.size);
        }
    }
    // When the caller names the type, a size of 0 is accepted and stored as it is. The untyped
    // read of the same bytes returned kZeroSize above.
    Buffer zero(Bytes().u32(0).cc("free"));
    QuickTimeAtom typed;
    EXPECT_EQ(typed.Read(zero.buffer, FourCC("free")), kOk);
    EXPECT_EQ(typed.size, 0u);
    // These eight bytes are a complete plain header, so the first read gets as far as the type and
    // returns kWrongType. A full atom also needs four bytes of version and flags, so the second
    // read returns kShortData for the same mismatch.
    Buffer trak(Bytes().u32(8).cc("trak"));
    QuickTimeAtom other;
    EXPECT_EQ(other.Read(trak.buffer, FourCC("mdia")), kWrongType);
    QuickTimeAtomStandardToFlags full;
    EXPECT_EQ(full.Read(trak.buffer, FourCC("mdia")), kShortData);
    EXPECT_EQ(trak.buffer.Cursor(), 0);
}

TEST(AtomHeader, WritesTheLargeFormOnlyWhenTheSizeNeedsIt) {
    UnparsedAtom small;
    small.type = FourCC("abcd");
    // The length must agree with the array allocated below. Adding the 8-byte header gives 100,
    // which fits in the last byte of the big-endian size field.
    small.payloadLength = 92;
    small.payload.reset(new uint8_t[92]());
    const auto bytes = movietest::Written(small);
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(bytes[3], 100);

    MdatAtomPrefix mdat;
    // The 64-bit field splits into a high word of 1 and a low word of 8, which are the last eight
    // expected bytes.
    mdat.size = (uint64_t{1} << 32) + 8;
    const auto large = movietest::Written(mdat);
    const std::vector<uint8_t> expected = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 1, 0, 0, 0, 8};
    EXPECT_EQ(large, expected);
}

TEST(AtomFind, WalksSiblingsAndRefusesSizesThatWouldStallOrEscape) {
    // 'tkhd' takes 8 + 84 = 92 bytes, so a successful search leaves the cursor at 92, on the first
    // byte of the 'mdia' header and not behind it.
    const Bytes siblings = Bytes().raw(Atom("tkhd", Bytes().zeros(84))).raw(Atom("mdia", Bytes().zeros(4)));
    {
        Buffer b(siblings);
        EXPECT_EQ(QuickTimeAtom::Find(b.buffer, FourCC("mdia"), siblings.size()), kOk);
        EXPECT_EQ(b.buffer.Cursor(), 92);
    }
    {
        Buffer b(siblings);  // the 92-byte 'tkhd' runs past a range of 50
        EXPECT_EQ(QuickTimeAtom::Find(b.buffer, FourCC("mdia"), 50), kShortData);
        EXPECT_EQ(b.buffer.Cursor(), 0);
    }
    // Sizes 2..7, a 64-bit size below 16 or near 2^64: 4, and the walk ends.
    for (const Bytes& bad : {Bytes().u32(3).cc("free").zeros(16), Bytes().u32(1).cc("free").u64(9).zeros(8),
                             Bytes().u32(1).cc("free").u64(~uint64_t{0} - 3).zeros(8)}) {
        Buffer b(bad);
        EXPECT_EQ(QuickTimeAtom::Find(b.buffer, FourCC("mdia"), bad.size()), kShortData);
        EXPECT_EQ(b.buffer.Cursor(), 0);
    }
    // A size of 0 gives the walk no next sibling, and the result is kNotFound, not the kShortData
    // of the malformed sizes.
    Buffer zero(Bytes().u32(0).cc("free").zeros(8));
    EXPECT_EQ(QuickTimeAtom::Find(zero.buffer, FourCC("mdia"), 16), kNotFound);
    Buffer short7(Bytes().zeros(7));
    EXPECT_EQ(QuickTimeAtom::GetFourccOfCurrentAtom(short7.buffer), 0u);
}

TEST(UnparsedAtom, KeepsItsBytesAndRefusesPayloadPastTheData) {
    const Bytes twenty = Atom("abcd", Bytes().text("twelve bytes"));
    Buffer b(twenty);
    UnparsedAtom atom;
    ASSERT_EQ(atom.Read(b.buffer), kOk);
    EXPECT_EQ(atom.payloadLength, 12u);
    EXPECT_EQ(atom.Size(), 20u);
    EXPECT_EQ(movietest::Written(atom), twenty.v);
    // The dump below uses this copy because `atom` is read into again, and fails, before then.
    UnparsedAtom copy(atom);
    EXPECT_EQ(movietest::Written(copy), twenty.v);

    // The header claims 40 bytes, but only 8 + 5 = 13 are there.
    Buffer cut(Bytes().u32(40).cc("abcd").text("short"));
    EXPECT_EQ(atom.Read(cut.buffer), kShortData);
    EXPECT_EQ(cut.buffer.Cursor(), 0);

    std::string text;
    copy.Cat(&text, 1);
    EXPECT_NE(text.find("|\t***** UnparsedAtom Begin\n|\t|\tSize: 20\n|\t|\tType: abcd\n"), std::string::npos);
    EXPECT_NE(text.find("|\t|\t|\ttwelve bytes\n"), std::string::npos);
}

TEST(MovieAtom, ChildrenAreReadWrittenInOrderAndBoundedByTheMovie) {
    movietest::Bytes mvhd = movietest::FullAtom("mvhd", 0, 0, Bytes().zeros(96));
    const Bytes meta = Atom("meta", Bytes().text("abc"));
    const Bytes free1 = Atom("free", Bytes().text("1"));
    const Bytes free2 = Atom("free", Bytes().text("22"));
    // No 'trak': a movie without tracks is refused.
    Buffer noTracks(Atom("moov", Bytes().raw(mvhd).raw(meta)));
    MovieAtom movie;
    EXPECT_EQ(movie.Read(noTracks.buffer), kShortData);

    // A child that runs past the 'moov' is refused, not followed.
    Bytes escaping = Bytes().raw(mvhd).u32(400).cc("free").zeros(8);
    // The 400 bytes after the 'moov' matter: the child starts at 116 and would end at 516, inside
    // the 532-byte buffer. Only the 132-byte bound of the 'moov' can refuse it.
    Buffer escape(Atom("moov", escaping).raw(Bytes().zeros(400)));
    EXPECT_EQ(movie.Read(escape.buffer), kShortData);
    EXPECT_EQ(escape.buffer.Cursor(), 0);

    // Unknown children are kept, the first of each type, and written after the known ones.
    MovieAtom built;
    // A generated track is needed as the base, since a 'moov' without one is refused.
    ASSERT_EQ(built.CreateVideoTrack(64, 48, 1, 1, 24, FourCC("avc1"), 0, 0, "x"), kOk);
    auto bytes = movietest::Written(built);
    Bytes extended;
    // Skipping the old 8-byte 'moov' header lets Atom() compute a new size over the longer body.
    extended.v.assign(bytes.begin() + 8, bytes.end());
    extended.raw(free1).raw(meta).raw(free2);
    Buffer withUnknown(Atom("moov", extended));
    ASSERT_EQ(movie.Read(withUnknown.buffer), kOk);
    EXPECT_EQ(movie.unparsed.size(), 2u);
    // The payload lengths differ, 1 and 2, so this value tells which 'free' was kept.
    EXPECT_EQ(movie.unparsed.at(FourCC("free")).payloadLength, 1u);
    int r = 0;
    const auto again = movietest::Written(movie, &r);
    ASSERT_EQ(r, kOk);
    EXPECT_EQ(again.size(), movie.Size());
    // The output grows by 9 + 11 = 20 bytes, and the 10 bytes of the second 'free' are gone.
    EXPECT_EQ(again.size(), bytes.size() + free1.size() + meta.size());
}

TEST(MovieHeader, DefaultsDumpAsIdentity) {
    MovieHeaderAtom header;
    std::string text;
    header.Cat(&text, 0);
    EXPECT_NE(text.find("PreferredRate: 1.000000"), std::string::npos);
    EXPECT_NE(text.find("PreferredVolume: 1.000000"), std::string::npos);
    EXPECT_NE(text.find("Matrix: 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000"),
              std::string::npos);
    EXPECT_EQ(header.Size(), 108u);
    // Version 1 widens the creation time, modification time and duration from 32 to 64 bits, which
    // adds 3 * 4 = 12 bytes.
    header.version = 1;
    EXPECT_EQ(header.Size(), 120u);
}

}  // namespace
