// User data with the camera atoms, read from a movie into whose 'udta' they were put.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "libs/movie/QuickTimeReader.h"
#include "libs/movie/tests/AtomBytes.h"
#include "libs/movie/testing/Fixtures.h"

using namespace QuorbeamQuickTime64Atom;
using movietest::Atom;
using movietest::Buffer;
using movietest::Bytes;

namespace {

// Checks how camera data in a movie's user data is read, written back and printed. CameraUserData
// builds one 'udta' in memory, with camera atoms, other children and a closing zero word, and the
// tests start from it. One compares the typed values and the written order, one tries long text
// and malformed children, and the last puts the atom into a real movie and opens the result with
// the movie reader.
Bytes CameraUserData(const std::string& firmware) {
    Bytes fov;
    // Built by hand because the fourth byte of this type is zero. The size is 13: an 8-byte
    // header, the four letters of "Wide" and a closing zero.
    fov.u32(8 + 5).u8('F').u8('O').u8('V').u8(0).text("Wide").u8(0);
    return Atom("udta", Bytes()
                            .raw(Atom("meta", Bytes().text("m")))
                            .raw(Atom("FIRM", Bytes().text(firmware).zeros(2)))
                            .raw(Atom("ABCD", Bytes().text("x")))
                            .raw(Atom("CAME", Bytes().u8(0xde).u8(0xad).u8(0xbe).u8(0xef)))
                            .raw(Atom("SETT", Bytes().u32(0x01020304).u16(0x0506)))
                            .raw(Atom("LENS", Bytes().text("Z1")))
                            .raw(Atom("Lens", Bytes().text("Q9")))
                            .raw(fov)
                            .u32(0));
}

TEST(UserData, CameraAtomsAreReadTypedAndWrittenInTheirOrder) {
    Buffer b(CameraUserData("HD9.01.01.00"));
    UserDataAtom udta;
    ASSERT_EQ(udta.Read(b.buffer), 0);
    // Read must consume the closing zero word too, not stop after the last child.
    EXPECT_EQ(b.buffer.Cursor(), b.buffer.Length());
    EXPECT_STREQ(udta.GetFirmwareVersion(), "HD9.01.01.00");
    unsigned char* bytes = nullptr;
    unsigned int count = 0;
    udta.GetCameraID(&bytes, &count);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(bytes[0], 0xde);
    unsigned int* words = nullptr;
    udta.GetCameraSettings(&words, &count);
    // The count is in bytes, not words. Six bytes fill one word and half of the next, whose
    // missing low bytes read as zero: 0x0506 becomes 0x05060000.
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(words[0], 0x01020304u);
    EXPECT_EQ(words[1], 0x05060000u);
    udta.GetCameraLens(&bytes, &count);  // 'Lens' before 'LENS'
    EXPECT_EQ(bytes[0], 'Q');
    udta.GetCameraFOV(&bytes, &count);
    EXPECT_EQ(count, 5u);

    int r = 0;
    const auto written = movietest::Written(udta, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(written.size(), udta.Size());
    // Closing zero word and the firmware's trailing zeros are gone: 4 + 2 bytes shorter.
    EXPECT_EQ(written.size(), b.bytes.size() - 6);
    const std::string text(written.begin(), written.end());
    // The writer does not keep the order of the input, where 'meta' came first and 'LENS' stood
    // before 'Lens'.
    EXPECT_LT(text.find("FIRM"), text.find("CAME"));
    EXPECT_LT(text.find("Lens"), text.find("LENS"));
    EXPECT_LT(text.find("ABCD"), text.find("meta"));

    std::string dump;
    udta.Cat(&dump, 0);
    EXPECT_NE(dump.find("FirmwareVersion: HD9.01.01.00"), std::string::npos);
    EXPECT_NE(dump.find("|\t|\tCamera ID: |\t|\t|\tde ad be ef \n"), std::string::npos);
    EXPECT_NE(dump.find("Lens Vendor: Q"), std::string::npos);
    EXPECT_NE(dump.find("FOV: Wide"), std::string::npos);
}

TEST(UserData, LongTextIsBoundedInTheDumpAndBadChildrenAreRefused) {
    Buffer b(CameraUserData(std::string(600, 'F')));
    UserDataAtom udta;
    ASSERT_EQ(udta.Read(b.buffer), 0);
    std::string dump;
    udta.Cat(&dump, 0);
    const size_t at = dump.find("FirmwareVersion: ");
    ASSERT_NE(at, std::string::npos);
    // The limit covers label and value together: the label takes 17 characters, so 238 of the 600
    // letters are printed.
    EXPECT_EQ(dump.find('\n', at) - at, 255u);

    // The first child claims 40 bytes but has 13; the second claims 6, less than its own 8-byte
    // header.
    for (const Bytes& bad : {Atom("udta", Bytes().u32(40).cc("FIRM").text("short")),
                             Atom("udta", Bytes().u32(6).cc("abcd").zeros(8))}) {
        Buffer c(bad);
        EXPECT_EQ(udta.Read(c.buffer), kShortData);
        // A refused read leaves the cursor where it started.
        EXPECT_EQ(c.buffer.Cursor(), 0);
    }
    // A 'CAME' without content is accepted when read, but writing it back gives kNoRoom.
    Buffer empty(Atom("udta", Atom("CAME", Bytes())));
    ASSERT_EQ(udta.Read(empty.buffer), 0);
    int r = 0;
    movietest::Written(udta, &r);
    EXPECT_EQ(r, kNoRoom);
}

// The camera atoms put into a real movie's 'udta' (the 'moov' is last, so the media stays put)
// are read by the movie reader, and ffprobe still reads the movie.
TEST(UserData, CameraAtomsInAMovieMakeItTheMakersSource) {
    const auto& f = movietest::FixtureNamed("h264_sowt.mov");
    QuickTimeReader<SyncFileReader> original;
    ASSERT_EQ(original.Open(f.path.c_str()), 0);
    long long position = 0;
    unsigned long long size = 0;
    ASSERT_EQ(original.FindMoovAtom(&position, &size), 0);
    MovieAtom& movie = original.MovieAtom();
    bool supported = true;
    ASSERT_EQ(original.IsSupportedZorviSourceFile(&supported), 0);
    // The fixture is not a supported source as it stands, so the later change of answer comes from
    // the inserted user data.
    EXPECT_FALSE(supported);

    Buffer udtaBytes(CameraUserData("HD9.01.01.00"));
    auto* udta = new UserDataAtom;
    ASSERT_EQ(udta->Read(udtaBytes.buffer), 0);
    // The movie takes ownership of the atom here.
    movie.userData.reset(udta);
    const auto moov = movietest::Written(movie);
    auto bytes = qbtest::readBytes(f.path);
    // Cutting the file at position is right only if nothing follows the 'moov'; this check guards
    // the resize below.
    ASSERT_EQ(position + static_cast<long long>(size), static_cast<long long>(bytes.size()));
    bytes.resize(static_cast<size_t>(position));
    bytes.insert(bytes.end(), moov.begin(), moov.end());
    const auto folder = movietest::TempFolder();
    const auto path = folder / "camera.mov";
    qbtest::writeBytes(path, bytes);

    QuickTimeReader<SyncFileReader> reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    char* firmware = nullptr;
    reader.MovieAtom().GetFirmwareVersion(&firmware);
    ASSERT_NE(firmware, nullptr);
    EXPECT_STREQ(firmware, "HD9.01.01.00");
    ASSERT_EQ(reader.IsSupportedZorviSourceFile(&supported), 0);
    EXPECT_TRUE(supported);
    unsigned char* lens = nullptr;
    unsigned int count = 0;
    reader.MovieAtom().GetCameraLens(&lens, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(movietest::Run("ffprobe -v error -show_streams '" + path.string() + "' > /dev/null"));
    std::filesystem::remove_all(folder);
}

}  // namespace
