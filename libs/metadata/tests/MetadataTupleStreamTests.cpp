#include "TestSupport.h"

#include "libs/metadata/MetadataTupleStream.h"

using namespace qb;
using qbtest::ascii;
using qbtest::cat;
using qbtest::hex;

namespace {

Dictionary readAll(const Data& bytes, std::error_code& ec, myGUID* guid = nullptr)
{
    return MetadataTupleStream::read(bytes, std::int64_t(bytes.size()), guid, ec);
}

Data writeOk(const Dictionary& tags)
{
    std::error_code ec;
    auto out = MetadataTupleStream::write(tags, ec);
    EXPECT_TRUE(out) << ec.message();
    EXPECT_FALSE(ec);
    return out.value_or(Data{});
}

Array reals(std::initializer_list<double> v) { return Array(v.begin(), v.end()); }

struct RoundTrip {
    const char* tag;
    Value written;
    Value read;  // what comes back
};

}  // namespace

// One row per value kind: what is written and what the reader gives back.
TEST(MetadataTupleStream, RoundTripEveryKind)
{
    const Dictionary keyframe{{"UFRM", 10}, {"EXPS", 0.5}, {"RGBG", reals({1, 1.5, 2})}};
    Dictionary keyframeRead = keyframe;
    keyframeRead["CTLPData"] = Array{Value(0x52505043), Value(0)};
    keyframeRead["UFRM"] = Value(std::int64_t{10});
    Dictionary keyframeWritten = keyframe;
    keyframeWritten["CTLPData"] = Array{Value(0x52505043), Value(0)};

    const RoundTrip rows[] = {
        {"LOOK", "Sunset", "Sunset"},
        {"TIMC", "01:00:00:00", "01:00:00:00"},
        {"REEL", "Café", "Café"},  // UTF-8 text keeps its bytes
        {"DTAG", "abcd", "abcd"},
        {"PRCS", 1, 1},
        {"UFRM", 4000000000u, std::int64_t{-294967296}},  // 32 bits, read signed
        {"CMIX", -3, -3},
        {"LCRC", 0x7BF43926, 0x7BF43926},
        {"PIXR", 2.9, 2},  // an integer kind takes the value's integer part
        {"GAIN", 70000, 70000 & 0xFFFF},
        {"CAMR", 300, 300 & 0xFF},
        {"SATU", 1.5, 1.5},
        {"DASF", reals({0.25, -1}), reals({0.25, -1})},
        {"GAMT", reals({1, 2, 3}), reals({1, 2, 3})},
        {"WBAL", Array{Value(1), Value(0.5), Value(0.5), Value(2)}, reals({1, 0.5, 0.5, 2})},
        {"WBKT", reals({3000, -20.5}), reals({3000, -20.5})},
        {"MASK", reals({1, 2, 3, 4, 5, 6, 7, 8}), reals({1, 2, 3, 4, 5, 6, 7, 8})},
        {"ASCM", reals({1, 2, 3, 4, 5, 6, 7, 8, 9}), reals({1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"COLM", reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0})},
        {"DPXI", Data{1, 2, 3, 4, 5}, Data{1, 2, 3, 4, 5}},
        {"GUID", Data(16, 7), Data(16, 7)},
        {"BADP", Array{Value(1), Value(-2), Value(3)}, Array{Value(1), Value(-2), Value(3)}},
        {"COL1", Dictionary{{"SATU", 0.5}, {"LOOK", "x"}}, Dictionary{{"SATU", 0.5}, {"LOOK", "x"}}},
        {"DSPm", Array{Dictionary{{"ZOOM", 2.0}}, Dictionary{{"ZOOM", 4.0}}},
         Array{Dictionary{{"ZOOM", 2.0}}, Dictionary{{"ZOOM", 4.0}}}},
        {"CTLp", Array{keyframeWritten}, Array{keyframeRead}},
        {"SCPg", Array{Value(5), Value(6)}, Array{Value(5), Value(6)}},
        {"KWRd", Array{Value("beach"), Value("surf")}, Array{Value("beach"), Value("surf")}},
        {"REG ", Dictionary{{"iso", 400}, {"lens", "wide"}}, Dictionary{{"iso", 400}, {"lens", "wide"}}},
        {"TAG ", Dictionary{{"mode", 2}, {"note", ""}}, Dictionary{{"mode", 2}, {"note", ""}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tag);
        const Data bytes = writeOk(Dictionary{{row.tag, row.written}});
        EXPECT_EQ(bytes.size() % 4, 0u);
        std::error_code ec;
        const Dictionary back = readAll(bytes, ec);
        EXPECT_FALSE(ec);
        EXPECT_EQ(back, (Dictionary{{row.tag, row.read}}));
    }
}

TEST(MetadataTupleStream, ByteExactSingleTuples)
{
    EXPECT_EQ(writeOk({{"PRCS", 1}}), hex("50524353 0400004c 01000000"));
    // Four characters: size 8, a zero byte and three of padding.
    EXPECT_EQ(writeOk({{"LOOK", "abcd"}}), cat({ascii("LOOK"), hex("08000063"), ascii("abcd"), hex("00000000")}));
    EXPECT_EQ(writeOk({{"WBAL", reals({1, 0.5, 0.5, 2})}}),
              cat({ascii("WBAL"), hex("10000066 0000803f 0000003f 0000003f 00000040")}));
    // 'B' keeps the low 16 bits; 'R' for the pixel ratio.
    EXPECT_EQ(writeOk({{"SHUT", 0x12345}}), cat({ascii("SHUT"), hex("04000042 45230000")}));
    EXPECT_EQ(writeOk({{"PIXR", 1}}), cat({ascii("PIXR"), hex("04000052 01000000")}));
    // A short four-character code and a short identifier are zero-padded.
    EXPECT_EQ(writeOk({{"DTAG", "ab"}}), cat({ascii("DTAG"), hex("04000046"), ascii("ab"), hex("0000")}));
    EXPECT_EQ(writeOk({{"GUID", Data{1, 2, 3, 4}}}),
              cat({ascii("GUID"), hex("10000047 01020304 00000000 00000000 00000000")}));
    // Raw bytes: size is the data's length, the padding follows.
    EXPECT_EQ(writeOk({{"NOPP", Data{9, 8, 7, 6, 5}}}), cat({ascii("NOPP"), hex("05000063 0908070605 000000")}));
}

// Order: PRCS, UFRM, TIMC; the other tags by key; then COL1, DTFI/DTFO, and the keyframes
// followed by eight zero bytes.
TEST(MetadataTupleStream, ByteExactOrderOfADictionary)
{
    const Dictionary tags{
        {"ZOOM", 1.0},
        {"UFRM", 7},
        {"PRCS", 2},
        {"TIMC", "01:00"},
        {"COL1", Dictionary{{"SATU", 0.5}}},
        {"DTFO", 3},
        {"CTLp", Array{Dictionary{{"UFRM", 10}, {"SATU", 1.0}, {"CTLPData", Array{Value(0x52505043), Value(0)}}}}},
        {"AFFI", 1},
        {"XXXX", 5},  // not a tag: not written
    };
    const Data expected = cat({
        ascii("PRCS"), hex("0400004c 02000000"),
        ascii("UFRM"), hex("0400004c 07000000"),
        ascii("TIMC"), hex("08000063"), ascii("01:00"), hex("000000"),
        ascii("AFFI"), hex("0400004c 01000000"),
        ascii("ZOOM"), hex("04000066 0000803f"),
        ascii("COL1"), hex("0c000000"), ascii("SATU"), hex("04000066 0000003f"),
        ascii("DTFI"), hex("0400004c 00000000"),
        ascii("DTFO"), hex("0400004c 03000000"),
        ascii("CTLp"), hex("20000000"), ascii("CPPR"), hex("00000000"),
        ascii("UFRM"), hex("0400004c 0a000000"),
        ascii("SATU"), hex("04000066 0000803f"),
        hex("00000000 00000000"),
    });
    EXPECT_EQ(writeOk(tags), expected);

    // And the reader takes the same bytes back, keyframe data included.
    std::error_code ec;
    Dictionary back = readAll(expected, ec);
    EXPECT_FALSE(ec);
    Dictionary want = tags;
    want.erase("XXXX");
    want["DTFI"] = 0;
    EXPECT_EQ(back, want);
}

TEST(MetadataTupleStream, TextLimits)
{
    std::error_code ec;
    const std::string longText(300, 'x');
    const Data bytes = writeOk({{"LOGC", longText}});
    EXPECT_EQ(bytes.size(), 8u + 256u);
    EXPECT_EQ(readAll(bytes, ec), (Dictionary{{"LOGC", std::string(255, 'x')}}));

    // A cut never splits a character.
    const std::string accents = std::string(254, 'a') + "é";
    EXPECT_EQ(readAll(writeOk({{"LOGC", accents}}), ec), (Dictionary{{"LOGC", std::string(254, 'a')}}));

    // A byte that is not UTF-8 is read as Latin-1.
    EXPECT_EQ(readAll(cat({ascii("REEL"), hex("04000063 43e90000")}), ec), (Dictionary{{"REEL", "Cé"}}));
}

// The writer's size field has 24 bits: a value beyond 16 bits keeps every later tuple intact.
TEST(MetadataTupleStream, SizesBeyondSixteenBits)
{
    const Data big(70000, 0x5A);
    const Data bytes = writeOk({{"FREE", big}, {"PRCS", 1}, {"ZOOM", 2.0}});
    ASSERT_GE(bytes.size(), 24u);
    // PRCS first, then FREE with size 70000 = 0x011170.
    EXPECT_EQ(Data(bytes.begin() + 12, bytes.begin() + 20), cat({ascii("FREE"), hex("70110163")}));
    std::error_code ec;
    const Dictionary back = readAll(bytes, ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(back, (Dictionary{{"FREE", big}, {"PRCS", 1}, {"ZOOM", 2.0}}));

    // A value that does not fit 24 bits fails the whole write.
    auto failed = MetadataTupleStream::write({{"PRCS", 1}, {"NOPP", Data(0x1000000)}}, ec);
    EXPECT_FALSE(failed);
    EXPECT_EQ(ec, std::errc::value_too_large);
    // Also inside a nested stream.
    failed = MetadataTupleStream::write({{"COL2", Dictionary{{"NOPP", Data(0x1000000)}}}}, ec);
    EXPECT_FALSE(failed);
}

TEST(MetadataTupleStream, WriterLeavesOutWhatATagCannotHold)
{
    const Dictionary tags{
        {"WBAL", reals({1, 2, 3})},     // wrong count
        {"GAMT", Array{Value("a"), Value(1), Value(2)}},
        {"LOOK", ""},                   // empty text
        {"GAIN", "loud"},               // text under a number tag
        {"DPXI", "not data"},
        {"COL1", 5},
        {"GHTQ", 1},                    // unknown
        {"MKGD", 1},                    // display name only
    };
    EXPECT_TRUE(writeOk(tags).empty());
    EXPECT_TRUE(writeOk({}).empty());
}

TEST(MetadataTupleStream, ReaderRules)
{
    std::error_code ec;
    // A later scalar replaces an earlier one; list kinds append.
    const Data twice = cat({ascii("WBAL"), hex("10000066 0000803f 0000803f 0000803f 0000803f"),
                            ascii("WBAL"), hex("10000066 00000040 00000040 00000040 00000040"),
                            ascii("DSPm"), hex("0c000000"), ascii("ZOOM"), hex("04000066 0000803f"),
                            ascii("DSPm"), hex("0c000000"), ascii("ZOOM"), hex("04000066 00000040")});
    EXPECT_EQ(readAll(twice, ec), (Dictionary{{"WBAL", reals({2, 2, 2, 2})},
                                              {"DSPm", Array{Dictionary{{"ZOOM", 1.0}}, Dictionary{{"ZOOM", 2.0}}}}}));

    // Register pairs: the last name holds; a value with no pending name is ignored.
    const Data registers = cat({ascii("REGV"), hex("0400004c 01000000"),
                                ascii("REGN"), hex("04000063"), ascii("one"), hex("00"),
                                ascii("REGN"), hex("04000063"), ascii("two"), hex("00"),
                                ascii("REGV"), hex("0400004c 05000000"),
                                ascii("TAGN"), hex("08000063"), ascii("abcd"), hex("00000000"),
                                ascii("TAGV"), hex("04000063"), ascii("hi"), hex("0000")});
    EXPECT_EQ(readAll(registers, ec), (Dictionary{{"REG ", Dictionary{{"two", 5}}}, {"TAG ", Dictionary{{"abcd", "hi"}}}}));
    EXPECT_FALSE(ec);

    // GHTL is written but not read.
    const Data ghost = writeOk({{"GHTL", 4}});
    EXPECT_EQ(ghost, cat({ascii("GHTL"), hex("04000048 04000000")}));
    EXPECT_TRUE(readAll(ghost, ec).empty());

    // A GUID tuple inside COL1 still names the clip.
    myGUID guid;
    const Data nestedGuid = cat({ascii("COL1"), hex("18000000"), ascii("GUID"),
                                 hex("10000047 33221100 55446677 8899aabb ccddeeff")});
    readAll(nestedGuid, ec, &guid);
    EXPECT_EQ(guid.text(), "00112233-4455-7766-8899-AABBCCDDEEFF");

    // A keyframe element without CTLPData gets two zero words.
    const Data kf = writeOk({{"CTLp", Array{Dictionary{{"UFRM", 1}}}}});
    EXPECT_EQ(kf, cat({ascii("CTLp"), hex("14000000 00000000 00000000"), ascii("UFRM"), hex("0400004c 01000000"),
                       hex("00000000 00000000")}));
}

namespace {

Data prcs(std::uint8_t v) { return cat({ascii("PRCS"), hex("0400004c"), Data{v, 0, 0, 0}}); }
Data ufrm(std::uint8_t v) { return cat({ascii("UFRM"), hex("0400004c"), Data{v, 0, 0, 0}}); }

}  // namespace

TEST(MetadataTupleStream, ContinuationMarker)
{
    std::error_code ec;
    // PRCS, the marker (three more words), UFRM: the caller's length reaches into UFRM only.
    const Data stream = cat({prcs(1), hex("bffe0003"), ufrm(9)});
    EXPECT_EQ(MetadataTupleStream::read(stream, 13, nullptr, ec), (Dictionary{{"PRCS", 1}, {"UFRM", 9}}));
    EXPECT_FALSE(ec);

    // Where the offset has reached the length, the marker is not looked at.
    EXPECT_EQ(MetadataTupleStream::read(stream, 12, nullptr, ec), (Dictionary{{"PRCS", 1}}));
    EXPECT_FALSE(ec);

    // A huge count goes no further than the caller's buffer.
    const Data huge = cat({prcs(1), hex("bffeffff"), ufrm(9)});
    EXPECT_EQ(MetadataTupleStream::read(huge, 13, nullptr, ec), (Dictionary{{"PRCS", 1}, {"UFRM", 9}}));
    EXPECT_FALSE(ec);

    // A buffer that ends inside the continued tuple: what came before is kept.
    const Data cut(huge.begin(), huge.begin() + 22);
    EXPECT_EQ(MetadataTupleStream::read(cut, 13, nullptr, ec), (Dictionary{{"PRCS", 1}}));
    EXPECT_EQ(ec, std::errc::bad_message);

    // A marker cut after its first two bytes is no marker.
    const Data stub = cat({prcs(1), hex("bffe")});
    EXPECT_EQ(MetadataTupleStream::read(stub, 13, nullptr, ec), (Dictionary{{"PRCS", 1}}));
    EXPECT_EQ(ec, std::errc::bad_message);
}

TEST(MetadataTupleStream, CorruptStreams)
{
    struct Case {
        const char* name;
        Data bytes;
        std::int64_t length;  // -2: the whole buffer
        Dictionary expected;
        bool corrupt;
    };
    const Case cases[] = {
        {"empty", {}, -2, {}, false},
        {"negative length", prcs(1), -1, {}, false},
        {"length past the buffer", prcs(1), 100, {{"PRCS", 1}}, true},
        {"header cut", hex("50524353 0400"), -2, {}, true},
        {"tail shorter than a header", cat({prcs(1), hex("000000")}), -2, {{"PRCS", 1}}, true},
        {"size past the end", cat({ascii("LOOK"), hex("10000063"), ascii("abc")}), -2, {}, true},
        {"good tuple then size past the end", cat({prcs(1), ascii("LOOK"), hex("ffffff63 41424300")}), -2,
         {{"PRCS", 1}}, true},
        {"short scalar skipped", cat({ascii("PRCS"), hex("0200004c 0100 0000"), ufrm(3)}), -2, {{"UFRM", 3}}, false},
        {"short float skipped", cat({ascii("SATU"), hex("00000066"), ufrm(3)}), -2, {{"UFRM", 3}}, false},
        {"short GUID skipped", cat({ascii("GUID"), hex("08000047 0102030405060708")}), -2, {}, false},
        {"short keyframe skipped", cat({ascii("CTLp"), hex("04000000 01000000")}), -2, {}, false},
        {"wrong float count skipped", cat({ascii("WBAL"), hex("0c000066 00000000 00000000 00000000")}), -2, {}, false},
        {"empty nested skipped", cat({ascii("COL1"), hex("00000000")}), -2, {}, false},
        {"nested size past its stream", cat({ascii("COL1"), hex("0c000000"), ascii("PRCS"), hex("0800004c 01000000")}),
         -2, {{"COL1", Dictionary{}}}, true},
        {"unknown tag skipped", cat({ascii("ABCD"), hex("04000063 61000000"), prcs(2)}), -2, {{"PRCS", 2}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        myGUID guid;
        const std::int64_t length = c.length == -2 ? std::int64_t(c.bytes.size()) : c.length;
        EXPECT_EQ(MetadataTupleStream::read(c.bytes, length, &guid, ec), c.expected);
        EXPECT_EQ(bool(ec), c.corrupt) << ec.message();
        EXPECT_TRUE(guid.isZero());
    }
}

TEST(MetadataTupleStream, NestingIsCapped)
{
    // COL1 inside COL1, far deeper than the cap: the reader stops, without recursing further.
    Data inner = prcs(1);
    for (int i = 0; i < 40; ++i) {
        const auto size = std::uint32_t(inner.size());
        inner = cat({ascii("COL1"), Data{std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16), 0},
                     inner});
    }
    std::error_code ec;
    const Dictionary back = readAll(inner, ec);
    EXPECT_EQ(ec, std::errc::bad_message);
    int depth = 0;
    for (const Value* v = &back.at("COL1"); v; v = v->find("COL1")) ++depth;
    EXPECT_EQ(depth, MetadataTupleStream::kMaxDepth);

    // What was read writes back.
    EXPECT_TRUE(MetadataTupleStream::write(back, ec)) << ec.message();

    // A deeper dictionary cannot be written.
    Dictionary deep{{"PRCS", 1}};
    for (int i = 0; i < 40; ++i) deep = Dictionary{{"COL1", deep}};
    EXPECT_FALSE(MetadataTupleStream::write(deep, ec));
    EXPECT_EQ(ec, std::errc::value_too_large);
}
