/*
 * Exercises MetadataDictionary in memory, without touching files. Tags enter through addObject,
 * which judges the value against the tag, through setMetadata, which stores what it is given, or
 * through initWithData, which parses a tuple stream. They leave as a copied Dictionary, as stream
 * bytes or as the same bytes in hex text. The expected streams are spelled out byte by byte, so a
 * change to the tuple layout breaks these tests.
 */
#include "TestSupport.h"

#include "libs/metadata/MetadataDictionary.h"

using namespace qb;
using qbtest::ascii;
using qbtest::cat;
using qbtest::hex;

TEST(MetadataDictionary, AddObjectAcceptsByTagKind)
{
    // WBAL holds exactly four numbers: this array is accepted, while the single number and the
    // array of five in the rows below are refused.
    const Array four{Value(1.0), Value(1.0), Value(1.0), Value(1.0)};
    struct Row {
        const char* key;
        Value value;
        bool accepted;
    } rows[] = {
        {"WBAL", 1.0, false},
        {"WBAL", four, true},
        {"WBAL", Array{Value(1), Value(1), Value(1), Value(1), Value(1)}, false},
        {"MASK", Array(8, Value(0)), true},
        {"COLM", Array(12, Value(0)), true},
        {"DASF", Array(2, Value(0)), true},
        {"DOSF", Array(2, Value(0)), false},
        {"GAIN", "loud", false},
        {"GAIN", 6, true},
        {"SATU", 1.25, true},
        {"CMIX", std::uint64_t{2}, true},
        {"CMIX", true, false},  // a boolean is not a number
        {"GUID", Data(16, 1), true},
        {"GUID", "text", false},
        {"LOOK", 5, true},  // text tags take any value
        {"CTLp", Array{}, true},
        {"DSPm", Array{}, true},
        {"SNID", Array{Value(1)}, true},
        {"BADP", Array{Value(1)}, false},
        {"GHTL", 1, false},
        {"SCPg", Array{}, false},
        {"KWRd", Array{}, false},
        {"REGN", "x", false},
        {"REG ", Dictionary{}, false},
        {"MRKG", 1, true},
        {"ABCD", 1, false},
        {"PRCSX", 1, false},
    };
    // Every row gets a fresh object, so haveMetadata also proves that a refused value leaves
    // nothing behind.
    for (const auto& row : rows) {
        // Several rows share a key, so the trace adds the value's kind to tell them apart.
        SCOPED_TRACE(std::string(row.key) + " " + std::string(kindName(row.value.kind())));
        MetadataDictionary md;
        EXPECT_EQ(md.addObject(row.value, row.key), row.accepted);
        EXPECT_EQ(md.haveMetadata(), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(md.metadata().at(row.key), row.value);
        }
    }
}

TEST(MetadataDictionary, GuidDataDoesNotRenameTheClip)
{
    MetadataDictionary md;
    // addObject keeps the bytes as an ordinary tag value; the object's own identifier stays zero.
    ASSERT_TRUE(md.addObject(Data(16, 0xAB), "GUID"));
    EXPECT_TRUE(md.GUID().isZero());

    // Read from a stream, the GUID tuple does.
    std::error_code ec;
    // The header's 10 00 00 is the size 16, low byte first, and 47 is the type letter 'G'. In the
    // text form the first three groups are byte-swapped: 33 22 11 00 reads 00112233, 55 44 reads
    // 4455 and 66 77 reads 7766.
    const Data stream = cat({ascii("GUID"), hex("10000047 33221100 55446677 8899aabb ccddeeff")});
    const auto read = MetadataDictionary::initWithData(stream, ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(read.GUID().text(), "00112233-4455-7766-8899-AABBCCDDEEFF");
    // bytes() keeps the stream's order; the swap belongs to the text form alone.
    EXPECT_EQ(read.GUID().bytes(), (std::array<std::uint8_t, 16>{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x66, 0x77, 0x88,
                                                                 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}));
}

TEST(MetadataDictionary, MetadataIsACopy)
{
    MetadataDictionary md;
    EXPECT_TRUE(md.metadata().empty());
    Dictionary copy = md.metadata();
    copy["PRCS"] = 1;
    EXPECT_FALSE(md.haveMetadata());

    md.setMetadata({{"PRCS", 1}, {"KWRd", Array{Value("a")}}});  // setMetadata takes any tag
    EXPECT_EQ(md.metadata().size(), 2u);
    // Two literals, one per tuple: four tag bytes, a 24-bit size, a type byte, then the value. The
    // keyword "a" has size 4 because its closing zero and the padding are counted.
    EXPECT_EQ(md.metadataString(), "505243530400004c01000000" "4b5752640400006361000000");
    md.removeObject("KWRd");
    EXPECT_EQ(md.metadataString(), "505243530400004c01000000");
    md.removeObject("PRCS");
    // Removing a tag that is no longer there must do no harm.
    md.removeObject("PRCS");
    EXPECT_FALSE(md.haveMetadata());
    // An empty dictionary still gives a result, an empty one. That differs from the failure below,
    // where there is no result.
    EXPECT_EQ(md.metadataString(), "");
    EXPECT_EQ(md.metaDataData(), Data{});

    // Tags that cannot be encoded give no stream at all.
    md.setMetadata({{"FREE", Data(0x1000000)}});
    // The size field has 24 bits, so 0xFFFFFF is the largest length; this value is one byte
    // longer.
    EXPECT_FALSE(md.metaDataData());
    EXPECT_FALSE(md.metadataString());
}

TEST(MetadataDictionary, InitWithDataNeedsTwelveBytes)
{
    std::error_code ec;
    // Eight bytes: a whole tuple of size 0, but too short to be taken.
    const Data shortStream = cat({ascii("COL1"), hex("00000000")});
    // Too short a stream gives an empty object and no error, so ec alone does not tell a caller
    // that nothing was read.
    EXPECT_FALSE(MetadataDictionary::initWithData(shortStream, ec).haveMetadata());
    EXPECT_FALSE(ec);

    // Eight header bytes and four value bytes: exactly the minimum of twelve.
    const Data stream = cat({ascii("PRCS"), hex("0400004c 01000000")});
    const auto md = MetadataDictionary::initWithData(stream, ec);
    EXPECT_EQ(md.metadata(), (Dictionary{{"PRCS", 1}}));

    // A corrupt stream keeps what came before the fault and says so.
    const Data corrupt = cat({stream, ascii("LOOK"), hex("40000063")});
    // The LOOK header announces 0x40 = 64 bytes and none follow.
    const auto partial = MetadataDictionary::initWithData(corrupt, ec);
    EXPECT_EQ(ec, std::errc::bad_message);
    EXPECT_EQ(partial.metadata(), (Dictionary{{"PRCS", 1}}));
}

TEST(MetadataDictionary, TranslateTag)
{
    EXPECT_EQ(MetadataDictionary::translateTag("WBAL"), "White balance");
    EXPECT_EQ(MetadataDictionary::translateTag("MKGD"), "Mark good take");
    EXPECT_EQ(MetadataDictionary::translateTag("ASCS"), "ASC_SAT");
    // MRKG is a tag addObject accepts, yet it has no display name; the lookup then gives no value,
    // not an empty text.
    EXPECT_FALSE(MetadataDictionary::translateTag("MRKG"));
    EXPECT_FALSE(MetadataDictionary::translateTag(""));
}
