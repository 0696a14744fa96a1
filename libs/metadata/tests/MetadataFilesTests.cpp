/*
 * Checks how MetadataDictionary finds, loads and saves its files: the override, the last-used
 * record, the clip file and the two eye files. Folders come from the preference domain, with
 * defaults under the fixture's data folder. The loaders return an optional and set an error code:
 * a missing file usually gives an empty object, while a corrupt or unreadable one gives no object
 * and an error. The tests write raw bytes and load them, or save an object and compare the file,
 * so they depend on the exact tuple layout.
 */
#include "TestSupport.h"

#include "libs/metadata/CodecPreferences.h"
#include "libs/metadata/MetadataDictionary.h"


using namespace qb;
using qbtest::ascii;
using qbtest::cat;
using qbtest::hex;
using qbtest::readFile;
using qbtest::writeFile;
namespace fs = std::filesystem;

namespace {

const myGUID kGuid = myGUID::fromBytes(
    hex("33221100 5544 7766 8899aabbccddeeff"));  // 00112233-4455-6677-8899-AABBCCDDEEFF

// One complete 12-byte tuple. Placed before broken bytes, it shows that a loader rejects the whole
// file even when its start is readable.
const Data kPrcs = cat({ascii("PRCS"), hex("0400004c 01000000")});

// These helpers only build the default paths. A test that writes a file must create the folder
// first.
class MetadataFiles : public qbtest::XdgFixture {
protected:
    fs::path db() { return data / "Quorbeam" / "LUTs" / "db"; }
    fs::path quorbeam() { return data / "Quorbeam"; }
};

}  // namespace

TEST_F(MetadataFiles, FoldersFromThePreferenceDomain)
{
    CodecPreferences prefs;
    // Must run before overridePath(), because that call stores the default under this key.
    EXPECT_FALSE(prefs.domain().copyValue("OverridePath"));
    EXPECT_EQ(MetadataDictionary::overridePath(), quorbeam() / "override.colr");
    // The default override folder is stored for the other programs; the others are not.
    EXPECT_EQ(prefs.domain().copyValue("OverridePath"), Value(quorbeam().string()));
    EXPECT_FALSE(prefs.domain().copyValue("LUTsPath"));

    EXPECT_EQ(kGuid.text(), "00112233-4455-6677-8899-AABBCCDDEEFF");
    std::error_code ec;
    auto clip = MetadataDictionary::initFromGUID(kGuid, ec);
    ASSERT_TRUE(clip) << ec.message();
    EXPECT_EQ(clip->fileURL(), db() / "00112233-4455-6677-8899-AABBCCDDEEFF.colr");
    // The index counts from 0 but the extension from 1: eye 0 is .col1 and eye 1 is .col2.
    EXPECT_EQ(clip->fileURLS(1), db() / "00112233-4455-6677-8899-AABBCCDDEEFF.col2");
    EXPECT_EQ(clip->fileURLS(0).extension(), ".col1");

    // Every call asks again; only text counts.
    platform::PreferenceDomain domain(std::string(CodecPreferences::kDomain));
    // LUTsPath replaces the whole LUTs folder, while CurrentDBPath replaces only the "db" part
    // beneath it.
    ASSERT_TRUE(domain.setValue("LUTsPath", Value((root / "looks").string()), ec));
    ASSERT_TRUE(domain.setValue("CurrentDBPath", Value("grade2"), ec));
    ASSERT_TRUE(domain.setValue("OverridePath", Value(7), ec));
    EXPECT_EQ(clip->fileURL(), root / "looks" / "grade2" / "00112233-4455-6677-8899-AABBCCDDEEFF.colr");
    EXPECT_EQ(MetadataDictionary::overridePath(), quorbeam() / "override.colr");
    // The 7 is not text, so the overridePath() call just above fell back to the default and stored
    // it over the number.
    EXPECT_EQ(prefs.domain().copyValue("OverridePath"), Value(quorbeam().string()));
}

TEST_F(MetadataFiles, Override)
{
    std::error_code ec;
    // A missing override file is a normal state: an object without tags, not a failure.
    auto missing = MetadataDictionary::initFromOverride(ec);
    ASSERT_TRUE(missing) << ec.message();
    EXPECT_FALSE(missing->haveMetadata());

    fs::create_directories(quorbeam());
    MetadataDictionary md;
    ASSERT_TRUE(md.addObject(2, "CMIX"));
    ASSERT_TRUE(md.addObject(1, "CACT"));
    ASSERT_TRUE(md.writeToOverride(ec)) << ec.message();
    // Tuples come out in key order, CACT before CMIX, although they were added the other way
    // round.
    EXPECT_EQ(readFile(quorbeam() / "override.colr"),
              cat({ascii("CACT"), hex("04000048 01000000"), ascii("CMIX"), hex("04000048 02000000")}));
    auto back = MetadataDictionary::initFromOverride(ec);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->metadata(), (Dictionary{{"CACT", 1}, {"CMIX", 2}}));

    // Emptied, the override is written empty: no override any more.
    back->removeObject("CMIX");
    back->removeObject("CACT");
    ASSERT_TRUE(back->writeToOverride(ec));
    // The emptied file stays in place with no bytes, unlike an eye file, which is deleted.
    EXPECT_EQ(fs::file_size(quorbeam() / "override.colr"), 0u);

    // A value too large for the stream writes nothing and leaves the old file.
    writeFile(quorbeam() / "override.colr", kPrcs);
    MetadataDictionary huge;
    huge.setMetadata({{"FREE", Data(0x1000000)}});
    EXPECT_FALSE(huge.writeToOverride(ec));
    EXPECT_EQ(ec, std::errc::value_too_large);
    // The old content survives because the failure is found before the file is touched.
    EXPECT_EQ(readFile(quorbeam() / "override.colr"), kPrcs);

    // A corrupt or unreadable file is an error, not an empty override.
    writeFile(quorbeam() / "override.colr", cat({kPrcs, ascii("LOOK"), hex("40000063 41424344")}));
    // LOOK announces 64 bytes and four follow. initWithData would hand back the PRCS tag read
    // before the fault; this loader gives nothing.
    EXPECT_FALSE(MetadataDictionary::initFromOverride(ec));
    EXPECT_EQ(ec, std::errc::bad_message);
    // The file has to go first so that a folder can take its name. The folder makes reading fail
    // with a code that may vary by platform, so only its presence is checked.
    fs::remove(quorbeam() / "override.colr");
    fs::create_directory(quorbeam() / "override.colr");
    EXPECT_FALSE(MetadataDictionary::initFromOverride(ec));
    EXPECT_TRUE(ec);
}

TEST_F(MetadataFiles, OverrideFolderIsNotCreated)
{
    MetadataDictionary md;
    md.addObject(1, "TOOL");
    std::error_code ec;
    EXPECT_FALSE(md.writeToOverride(ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(MetadataFiles, Last)
{
    std::error_code ec;
    // Unlike the override, a missing record gives no object, and ec stays clear. Callers need both
    // results to tell "none yet" from a failure.
    EXPECT_FALSE(MetadataDictionary::initFromLast(ec));  // no record
    EXPECT_FALSE(ec);
    EXPECT_TRUE(MetadataDictionary::lastGUID(ec).isZero());

    fs::create_directories(quorbeam());
    const Data ten = hex("01020304 05060708 090a");
    writeFile(quorbeam() / "last", ten);
    // A record shorter than 16 bytes is filled up with zeros.
    EXPECT_EQ(MetadataDictionary::lastGUID(ec).bytes(),
              (std::array<std::uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0}));
    auto partial = MetadataDictionary::initFromLast(ec);
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->haveMetadata());

    const auto guidBytes = kGuid.bytes();
    // The record is the 16 identifier bytes followed directly by a tuple stream.
    writeFile(quorbeam() / "last", cat({Data(guidBytes.begin(), guidBytes.end()), kPrcs}));
    EXPECT_EQ(MetadataDictionary::lastGUID(ec), kGuid);
    auto last = MetadataDictionary::initFromLast(ec);
    ASSERT_TRUE(last) << ec.message();
    EXPECT_EQ(last->GUID(), kGuid);
    EXPECT_EQ(last->metadata(), (Dictionary{{"PRCS", 1}}));

    // Six bytes after the identifier cannot hold an eight-byte tuple header.
    writeFile(quorbeam() / "last", cat({Data(guidBytes.begin(), guidBytes.end()), hex("50524353 0400")}));
    EXPECT_FALSE(MetadataDictionary::initFromLast(ec));
    EXPECT_EQ(ec, std::errc::bad_message);
}

TEST_F(MetadataFiles, ClipAndEyeFiles)
{
    fs::create_directories(db());
    std::error_code ec;
    const myGUID other = myGUID::fromBytes(hex("ffffffff"));
    const auto otherBytes = other.bytes();
    // A clip file that carries another identifier in its GUID tuple.
    const Data withGuid = cat({kPrcs, ascii("GUID"), hex("10000047"), Data(otherBytes.begin(), otherBytes.end())});
    auto clip = MetadataDictionary::initFromGUID(kGuid, ec);
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->haveMetadata());  // no file yet
    writeFile(clip->fileURL(), withGuid);
    // Both files get the same bytes, so the different identifiers found below come from the
    // loaders, not from the content.
    writeFile(clip->fileURLS(1), withGuid);

    clip = MetadataDictionary::initFromGUID(kGuid, ec);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->GUID(), kGuid);  // the given identifier holds
    EXPECT_FALSE(clip->isSingle());
    // The GUID tuple is kept as a tag beside PRCS, even though it does not change the clip's
    // identifier.
    EXPECT_EQ(clip->metadata().size(), 2u);

    auto right = MetadataDictionary::initFromGUIDForRightEye(kGuid, true, ec);
    ASSERT_TRUE(right);
    EXPECT_TRUE(right->isSingle());
    EXPECT_EQ(right->eye(), 1u);
    EXPECT_EQ(right->GUID(), other);  // an eye file's GUID tuple is taken

    // Eye 0 has no file yet, so the object is empty and keeps the identifier it was given.
    auto left = MetadataDictionary::initFromGUIDForSingleEye(kGuid, 0, ec);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->isSingle());
    EXPECT_EQ(left->GUID(), kGuid);
    EXPECT_FALSE(left->haveMetadata());

    // Writing: an eye with tags gets its file; without tags its file goes.
    ASSERT_TRUE(left->addObject(1.5, "SATU"));
    ASSERT_TRUE(left->writeToGUIDFile(ec)) << ec.message();
    // 1.5 as a 32-bit float is 0x3FC00000, stored low byte first as 00 00 c0 3f.
    EXPECT_EQ(readFile(left->fileURLS(0)), cat({ascii("SATU"), hex("04000066 0000c03f")}));
    left->removeObject("SATU");
    ASSERT_TRUE(left->writeToGUIDFile(ec));
    EXPECT_FALSE(fs::exists(left->fileURLS(0)));
    // Deleting is judged by the outcome: a file that is already absent counts as success.
    EXPECT_TRUE(left->writeToGUIDFile(ec)) << ec.message();  // already gone

    // A clip object without tags writes an empty clip file.
    MetadataDictionary empty = *MetadataDictionary::initFromGUIDForRightEye(kGuid, false, ec);
    // Drops whatever was loaded, so that the write below has no tags.
    empty.setMetadata({});
    ASSERT_TRUE(empty.writeToGUIDFile(ec));
    EXPECT_EQ(fs::file_size(empty.fileURL()), 0u);

    // A corrupt clip file is an error.
    writeFile(clip->fileURL(), cat({kPrcs, ascii("LOOK"), hex("ff000063 41424344")}));
    // The size ff 00 00 is 255 bytes, but only four follow.
    EXPECT_FALSE(MetadataDictionary::initFromGUID(kGuid, ec));
    EXPECT_EQ(ec, std::errc::bad_message);
}

TEST_F(MetadataFiles, UnreadableFileIsAnError)
{
    // create_directory makes just the last folder of a path, so db() must exist before the eye
    // folder is made.
    fs::create_directories(db());
    std::error_code ec;
    auto clip = MetadataDictionary::initFromGUID(kGuid, ec);
    ASSERT_TRUE(clip);
    fs::create_directory(clip->fileURLS(0));  // a folder where the eye file should be
    EXPECT_FALSE(MetadataDictionary::initFromGUIDForSingleEye(kGuid, 0, ec));
    EXPECT_TRUE(ec);
    fs::create_directories(quorbeam() / "last");
    EXPECT_FALSE(MetadataDictionary::initFromLast(ec));
    EXPECT_TRUE(ec);
    // The zero identifier is also what a missing record gives; only ec separates the two cases.
    EXPECT_TRUE(MetadataDictionary::lastGUID(ec).isZero());
    EXPECT_TRUE(ec);
}
