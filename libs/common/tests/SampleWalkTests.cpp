#include "libs/common/SampleWalk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void segment(Bytes& b, uint16_t tag, uint16_t value) {
  b.insert(b.end(), {uint8_t(tag >> 8), uint8_t(tag), uint8_t(value >> 8), uint8_t(value)});
}

void tuple(Bytes& b, const char* tag, char type, const std::string& payload) {
  b.insert(b.end(), tag, tag + 4);
  const uint32_t word = uint32_t(payload.size()) | uint32_t(uint8_t(type)) << 24;
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(word >> (8 * i)));
  b.insert(b.end(), payload.begin(), payload.end());
  while (b.size() % 4) b.push_back(0);
}

// A metadata chunk (segment 0x4002) holding the given tuples.
void metadataChunk(Bytes& b, const Bytes& tuples) {
  segment(b, 0x4002, uint16_t(tuples.size() / 4));
  b.insert(b.end(), tuples.begin(), tuples.end());
}

uint32_t tagValue(const char* t) {
  uint32_t v;
  std::memcpy(&v, t, 4);
  return v;
}

int32_t len(const Bytes& b) { return int32_t(b.size()); }

TEST(SampleWalk, ThreeBytesGiveNothing) {
  Bytes b{0, 1, 0};
  uint16_t v;
  uint32_t c, t, s;
  uint8_t type;
  EXPECT_EQ(GetTupletAddr(b.data(), 3, 0, &v), nullptr);
  EXPECT_EQ(GetTuplet(b.data(), 3, 0, &v), 0);
  EXPECT_EQ(MetaDataFindFirst(b.data(), 3, &c, &t, &s, &type), nullptr);
  EXPECT_EQ(MetaDataFindInSample(b.data(), 3, 0, &s, &type), nullptr);
}

TEST(SampleWalk, SegmentSearchRules) {
  uint16_t v = 0;
  {  // A plain tag of 0x100 or more ends the walk before a later match.
    Bytes b;
    segment(b, 0x0150, 0);
    segment(b, 7, 9);
    EXPECT_EQ(GetTuplet(b.data(), len(b), 7, &v), 0);
  }
  {  // Optional segment FF FB is tag 5.
    Bytes b;
    segment(b, 1, 0);
    segment(b, 0xFFFB, 0x1234);
    const unsigned char* p = GetTupletAddr(b.data(), len(b), 5, &v);
    EXPECT_EQ(p, b.data() + 8);
    EXPECT_EQ(v, 0x1234);
  }
  {  // 0x2100 chunks are entered, 0x4001 chunks are stepped over.
    Bytes b;
    segment(b, 0x2100, 1);
    segment(b, 9, 3);
    EXPECT_EQ(GetTuplet(b.data(), len(b), 9, &v), 1);
    EXPECT_EQ(v, 3);
    Bytes c;
    segment(c, 0x4001, 1);
    segment(c, 9, 3);
    segment(c, 1, 0);
    EXPECT_EQ(GetTuplet(c.data(), len(c), 9, &v), 0);
  }
  {  // A chunk longer than the rest of the sample ends the walk.
    Bytes b;
    segment(b, 0x4001, 100);
    segment(b, 9, 3);
    EXPECT_EQ(GetTuplet(b.data(), len(b), 9, &v), 0);
  }
  {  // Tags 18 and 24 are found, but the walk ends after them.
    Bytes b;
    segment(b, 18, 4);
    segment(b, 9, 3);
    EXPECT_EQ(GetTuplet(b.data(), len(b), 18, &v), 1);
    EXPECT_EQ(GetTuplet(b.data(), len(b), 9, &v), 0);
  }
}

TEST(SampleWalk, FindsTuplesAcrossChunks) {
  Bytes first, second;
  tuple(first, "GUID", 'G', std::string(16, 'g'));
  tuple(first, "TIMC", 'c', "01:00:00:00");
  tuple(second, "UFRM", 'L', std::string("\x07\0\0\0", 4));
  Bytes b;
  segment(b, 1, 0);
  segment(b, 0x2200, 0);  // a channel chunk, entered
  metadataChunk(b, first);
  b.insert(b.end(), 260, 0);  // zero segments between the chunks
  metadataChunk(b, second);

  uint32_t size;
  uint8_t type;
  const unsigned char* guid = MetaDataFindInSample(b.data(), len(b), tagValue("GUID"), &size, &type);
  ASSERT_NE(guid, nullptr);
  EXPECT_EQ(guid, b.data() + 20);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(type, 'G');
  const unsigned char* ufrm = MetaDataFindInSample(b.data(), len(b), tagValue("UFRM"), &size, &type);
  ASSERT_NE(ufrm, nullptr);
  EXPECT_EQ(ufrm[0], 7);
  EXPECT_EQ(MetaDataFindInSample(b.data(), len(b), tagValue("NONE"), &size, &type), nullptr);
  // A sample cut inside the second chunk does not yield its tuple.
  EXPECT_EQ(MetaDataFindInSample(b.data(), len(b) - 2, tagValue("UFRM"), &size, &type), nullptr);

  uint32_t chunkBytes, tag;
  const unsigned char* p = MetaDataFindFirst(b.data(), len(b), &chunkBytes, &tag, &size, &type);
  ASSERT_EQ(p, guid);
  EXPECT_EQ(chunkBytes, first.size());
  EXPECT_EQ(tag, tagValue("GUID"));
  const unsigned char* chunk = p;
  p = MetaDataFindNext(b.data(), len(b), &chunk, p, &tag, &size, &type);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(tag, tagValue("TIMC"));
  EXPECT_EQ(size, 11u);
  p = MetaDataFindNext(b.data(), len(b), &chunk, p, &tag, &size, &type);
  ASSERT_EQ(p, ufrm);  // 260 + 16 bytes follow the first chunk: the search moves on
  EXPECT_EQ(chunk, ufrm);
  EXPECT_EQ(MetaDataFindNext(b.data(), len(b), &chunk, p, &tag, &size, &type), nullptr);
}

TEST(SampleWalk, FindNextStopsWhen256BytesOrFewerFollow) {
  Bytes tuples;
  tuple(tuples, "GUID", 'G', std::string(16, 0));
  for (size_t tail : {256u, 257u}) {
    Bytes b;
    metadataChunk(b, tuples);
    b.insert(b.end(), tail, 0);
    uint32_t chunkBytes, tag, size;
    uint8_t type;
    const unsigned char* p = MetaDataFindFirst(b.data(), len(b), &chunkBytes, &tag, &size, &type);
    ASSERT_NE(p, nullptr);
    const unsigned char* chunk = p;
    // Neither finds another chunk: with 257 bytes the rest is searched but holds none.
    EXPECT_EQ(MetaDataFindNext(b.data(), len(b), &chunk, p, &tag, &size, &type), nullptr);
    EXPECT_EQ(chunk, p);
  }
}

TEST(SampleWalk, TupleSizeBeyondSampleIsNotAHit) {
  Bytes b;
  segment(b, 0x4002, 100);  // the chunk claims more than the sample holds
  tuple(b, "GUID", 'G', std::string(16, 1));
  b.erase(b.end() - 4, b.end());  // the payload is cut short
  uint32_t size;
  uint8_t type;
  EXPECT_EQ(MetaDataFindInSample(b.data(), len(b), tagValue("GUID"), &size, &type), nullptr);

  // Nor from the first and next searches: a payload past its chunk is no payload.
  Bytes c;
  segment(c, 0x4002, 3);
  tuple(c, "UFRM", 'L', std::string(4, 0));
  c[8] = 9;  // payload size 9 in a 12-byte chunk
  uint32_t chunkBytes, tag;
  EXPECT_EQ(MetaDataFindFirst(c.data(), len(c), &chunkBytes, &tag, &size, &type), nullptr);
  Bytes d;
  Bytes two;
  tuple(two, "GUID", 'G', std::string(16, 0));
  tuple(two, "UFRM", 'L', std::string(4, 0));
  metadataChunk(d, two);
  d[4 + 24 + 4] = 200;  // the second tuple claims 200 bytes
  const unsigned char* p = MetaDataFindFirst(d.data(), len(d), &chunkBytes, &tag, &size, &type);
  ASSERT_NE(p, nullptr);
  const unsigned char* chunk = p;
  EXPECT_EQ(MetaDataFindNext(d.data(), len(d), &chunk, p, &tag, &size, &type), nullptr);
}

}  // namespace
