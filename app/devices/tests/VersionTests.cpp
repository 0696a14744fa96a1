/*
 * Checks how version numbers are read from the accessory's byte, camera text, catalogue text and a
 * dictionary, how two versions compare and how they are shown. The cases pin the fallbacks: camera
 * text that is too short gives 0.0.0, while bad catalogue text gives no version.
 */
#include <gtest/gtest.h>

#include "app/devices/Version.h"

namespace qb::devices {
namespace {

// The byte holds two bits, three bits and three bits: 0x53 is 01 010 011, so 1.2.3. 0xFF, version
// 3.7.7, is the highest it can carry.
TEST(Version, FromTheAccessoryByte) {
  EXPECT_EQ(Version::initWithTQVersion(0x53), Version(1, 2, 3, kAccessory));
  EXPECT_EQ(Version::initWithTQVersion(0xFF), Version(3, 7, 7, kAccessory));
}

TEST(Version, FromCameraText) {
  struct Case {
    const char* text;
    Version expect;
  } cases[] = {
      {"VX2.08.12.198", {8, 12, 198, 2}},
      {"VX2.08.12.19", {8, 12, 19, 2}},       // 12 characters
      {"VX2.08.12.1", {0, 0, 0, 2}},          // 11 characters: too short
      {"VX1.08.12.198", {0, 0, 0, 2}},        // not VX2
      {"VX2A.01.02.03", {1, 2, 3, 1}},        // another model
      {"VX2.08.12.x9999", {8, 12, 0, 2}},     // bug number missing
      {"VX2.99999999999.1.2", {0, 0, 0, 2}},  // overflowing number
      {"VX2.08.12.198,", {8, 12, 198, 2}},    // trailing comma
      {"VX2ABCDEFGHIJ", {0, 0, 0, 1}},        // no dot at all
  };
  for (const auto& c : cases)
    EXPECT_EQ(Version::initWithCameraVersion(QString::fromLatin1(c.text)), c.expect) << c.text;
}

TEST(Version, FromCatalogueText) {
  EXPECT_EQ(Version::initWithTQXMLVersion("1.2.3"), Version(1, 2, 3, kAccessory));
  EXPECT_EQ(Version::initWithTQXMLVersion("10_20_30"), Version(10, 20, 30, kAccessory));
  for (const char* bad : {"1.2", "", "a.b.c", "1.2.", "99999999999.1.1"})
    EXPECT_FALSE(Version::initWithTQXMLVersion(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Version, Compare) {
  // Fields compare as numbers: 1.2.10 is below 1.10.0, though as text it would sort above. The
  // fourth number, the device type, does not count.
  const Version a(1, 2, 10, 3), b(1, 10, 0, 3);
  EXPECT_EQ(a.compare(&b), -1);
  EXPECT_EQ(b.compare(&a), 1);
  const Version c(2, 0, 0, 3), d(1, 9, 9, 3);
  EXPECT_EQ(c.compare(&d), 1);
  const Version e(1, 2, 3, 1), f(1, 2, 3, 4);
  EXPECT_EQ(e.compare(&f), 0);
  // A missing version ranks like 0.0.0.
  EXPECT_EQ(Version().compare(nullptr), 0);
  EXPECT_EQ(a.compare(nullptr), 1);
}

TEST(Version, Texts) {
  EXPECT_EQ(Version(0, 0, 0, 2).standardVersionString(),
            "Unknown disconnect camera and cycle power");
  EXPECT_EQ(Version(0, 0, 0, 3).standardVersionString(), "0.0.0");
  EXPECT_EQ(Version(1, 2, 3, 1).description(), "Vant1 1.2.3");
  EXPECT_EQ(Version(1, 2, 3, 2).description(), "HD VANT2 1.2.3");
  EXPECT_EQ(Version(1, 2, 3, 3).description(), "Tessel or Remote 1.2.3");
  EXPECT_EQ(Version(1, 2, 3, 9).description(), "Device 9 version 1.2.3");
}

TEST(Version, DictionaryRoundTrip) {
  const Version v(4, 5, 6, 2);
  EXPECT_EQ(Version::initWithDictionary(v.asDictionary()), v);
  // Missing keys read as 0, a missing type as 3.
  EXPECT_EQ(Version::initWithDictionary({{"versionMinor", 7}}), Version(0, 7, 0, 3));
}

}  // namespace
}  // namespace qb::devices
