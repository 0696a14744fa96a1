// The environment block: encoding, parsing, the list operations and the write's refusals.
#include <cstring>

#include "libs/tqusb/tests/TqTestFixture.h"

namespace tqusb::testing {
namespace {

// Exercises the accessory's environment block in both directions. entry() and concat() build raw
// block content byte by byte, which setEnvironment() places in the fake accessory for
// tq_env_parse() or tqusb_get_env() to turn into a list. The other way round, SetValue() builds a
// list, the write functions send it, and the tests look at envMemory and at the frames that
// arrived. Tests that go over the link must call connect() first; those that parse envMemory
// directly need no link.
std::vector<uint8_t> entry(const std::string& name, std::vector<uint8_t> lengthBytes,
                           const std::vector<uint8_t>& value) {
  std::vector<uint8_t> e = {uint8_t(name.size())};
  e.insert(e.end(), name.begin(), name.end());
  e.insert(e.end(), lengthBytes.begin(), lengthBytes.end());
  e.insert(e.end(), value.begin(), value.end());
  return e;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Owns the list behind head and frees it at the end of the scope, also when an assertion leaves
// the test early or head stayed null. Do not copy a holder: both copies would free the same nodes.
struct EnvList {
  tq_env_entry* head = nullptr;
  ~EnvList() { tqusb_tqenv_free(head); }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (auto* e = head; e; e = e->next) n.push_back(e->name);
    return n;
  }
};

class EnvTest : public TqFixture {};

// A length up to 127 takes one byte. Above that, the first byte has its top bit set and carries
// the high seven bits, and the second carries the low eight: 300 = 1 * 256 + 44 gives 0x81 0x2C.
TEST_F(EnvTest, ValueLengthsRoundTrip) {
  struct Case {
    int length;
    std::vector<uint8_t> lengthBytes;
  } cases[] = {{127, {0x7F}}, {128, {0x80, 0x80}}, {300, {0x81, 0x2C}}, {5, {0x05}}};
  connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EnvList list;
    std::vector<uint8_t> value(c.length);
    for (int i = 0; i < c.length; ++i) value[i] = uint8_t(i * 7);
    ASSERT_EQ(SetValue(&list.head, "k", value.data(), c.length), 0);
    ASSERT_EQ(tqusb_write_env_noboot(ctx, list.head), 0);
    // On the accessory: name length, name, the length bytes, the value, the end byte.
    const auto& mem = acc->envMemory;
    // Entries start at offset 8, so the length bytes start at 10. For the 300-byte value the end
    // byte is then at 10 + 2 + 300 = 312.
    EXPECT_EQ(mem[8], 1);
    EXPECT_EQ(mem[9], 'k');
    EXPECT_TRUE(std::equal(c.lengthBytes.begin(), c.lengthBytes.end(), mem.begin() + 10));
    EXPECT_EQ(mem[10 + c.lengthBytes.size() + c.length], 0xFF);
    EnvList back;
    ASSERT_EQ(tqusb_get_env(ctx, &back.head), 0);
    ASSERT_NE(back.head, nullptr);
    EXPECT_EQ(back.head->value, value);
  }
}

// The bound is the offset of an entry's last byte. From offset 8, one name length, one name byte,
// two length bytes and 1011 value bytes (0x83 0xF3) end at 1022 and are kept; one value byte more
// would end at 1023 and the entry is dropped. A skipped entry, unlike one that runs too far, does
// not hide the entries behind it.
TEST_F(EnvTest, ParserSkipsAndBounds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> entries;
    std::vector<std::string> expect;
  } cases[] = {
      {"empty block", {}, {}},
      {"long form of length 0 is kept", entry("a", {0x80, 0x00}, {}), {"a"}},
      {"zero-length name skipped", concat({{0x00, 0x02, 1, 2}, entry("b", {1}, {9})}), {"b"}},
      {"NUL name skipped", concat({entry(std::string("\0x", 2), {1}, {7}), entry("b", {1}, {9})}),
       {"b"}},
      {"zero first length byte skipped", concat({entry("a", {0}, {}), entry("b", {1}, {9})}),
       {"b"}},
      {"entry past 1022 dropped",
       concat({entry("a", {0x83, 0xF4}, std::vector<uint8_t>(1012, 1)), entry("b", {1}, {9})}),
       {}},
      {"entry ending at 1022 kept", entry("a", {0x83, 0xF3}, std::vector<uint8_t>(1011, 1)),
       {"a"}},
      {"huge length", entry("a", {0xFF, 0xFF}, {}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    acc->setEnvironment(c.entries);
    EnvList list;
    list.head = tq_env_parse(acc->envMemory.data(), 1024);
    EXPECT_EQ(list.names(), c.expect);
  }
}

TEST_F(EnvTest, ReadFailureGivesEmptyList) {
  connect();
  acc->setEnvironment(entry("name", {3}, {'a', 'b', 'c'}));
  acc->vanishAfterFrames = 5;
  EnvList list;
  // A read that fails part way answers 0 with no list, so the result alone does not tell it from
  // an empty environment.
  EXPECT_EQ(tqusb_get_env(ctx, &list.head), 0);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(tqusb_get_env(nullptr, &list.head), 3);
  EXPECT_EQ(tqusb_get_env(ctx, nullptr), 3);
}

TEST_F(EnvTest, ListOperations) {
  EnvList list;
  const uint8_t one = '1', two = '2';
  ASSERT_EQ(SetValue(&list.head, "a", &one, 1), 0);  // empty list: first entry
  ASSERT_EQ(SetValue(&list.head, "b", &one, 1), 0);  // new key: appended
  ASSERT_EQ(SetValue(&list.head, "a", &two, 1), 0);  // existing key: keeps its place
  EXPECT_EQ(list.names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*GetValue(list.head, "a"), std::vector<uint8_t>{'2'});
  EXPECT_EQ(GetValue(list.head, "c"), nullptr);
  RemoveValue(&list.head, "a");
  // Removing an absent key leaves the list as it was.
  RemoveValue(&list.head, "missing");
  EXPECT_EQ(list.names(), std::vector<std::string>{"b"});

  // Duplicates from the accessory: the first one answers.
  acc->setEnvironment(concat({entry("k", {1}, {'x'}), entry("k", {1}, {'y'})}));
  EnvList dup;
  dup.head = tq_env_parse(acc->envMemory.data(), 1024);
  EXPECT_EQ(*GetValue(dup.head, "k"), std::vector<uint8_t>{'x'});
}

TEST_F(EnvTest, SetValueRefusesWhatCannotBeWritten) {
  EnvList list;
  std::vector<uint8_t> big(900, 1);
  ASSERT_EQ(SetValue(&list.head, "big", big.data(), 900), 0);
  // "big" takes 1 + 3 + 2 + 900 = 906 bytes and "more" would take 1 + 4 + 2 + 200 = 207, together
  // already above 1024. The refusal must leave the list unchanged.
  EXPECT_EQ(SetValue(&list.head, "more", big.data(), 200), 3);  // would overflow the block
  EXPECT_EQ(list.names(), std::vector<std::string>{"big"});
  const std::string longName(255, 'n');
  EXPECT_EQ(SetValue(&list.head, longName.c_str(), big.data(), 1), 3);
  // The parser skips zero-length names, so such an entry could not be read back.
  EXPECT_EQ(SetValue(&list.head, "", big.data(), 1), 3);
  EXPECT_EQ(SetValue(&list.head, "x", nullptr, 3), 3);
}

TEST_F(EnvTest, ListThatDoesNotFitIsNotSent) {
  acc->setEnvironment(entry("name", {3}, {'a', 'b', 'c'}));
  const auto before = acc->envMemory;
  connect();
  // Built by hand: SetValue would refuse it.
  auto* a = new tq_env_entry{"a", std::vector<uint8_t>(600, 1)};
  a->next = new tq_env_entry{"b", std::vector<uint8_t>(600, 2)};
  EnvList list{a};
  EXPECT_EQ(tqusb_write_env_noboot(ctx, list.head), 3);
  EXPECT_EQ(count(TQ_WRITE_ENV), 0);
  EXPECT_EQ(acc->envMemory, before);
  // Each entry is 1 + 1 + 2 + 600 = 604 bytes, so 1209 is the two entries and one byte more.
  EXPECT_TRUE(logged("supplied environment is too big (1024 < 1209)."));

  // A 255-byte name would write the end marker as its length.
  EnvList named{new tq_env_entry{std::string(255, 'n'), {1}}};
  EXPECT_EQ(tqusb_write_env_noboot(ctx, named.head), 3);
  EXPECT_EQ(count(TQ_WRITE_ENV), 0);

  // The write with restart answers the refusal, not the restart's success.
  EXPECT_EQ(tqusb_write_env(ctx, list.head), 3);
  EXPECT_EQ(count(TQ_ENTER_LOADER), 0);
}

TEST_F(EnvTest, FailedSendIsNotHiddenByTheRestart) {
  connect();
  EnvList list;
  const uint8_t one = '1';
  ASSERT_EQ(SetValue(&list.head, "nocamera", &one, 1), 0);
  // Set after connect(), so that the link is open and the send itself is what fails.
  acc->vanishAfterFrames = 0;
  EXPECT_EQ(tqusb_write_env(ctx, list.head), 5);
  EXPECT_TRUE(logged("write_env failed"));
}

TEST_F(EnvTest, WriteWithRestartReopensTheLink) {
  connect();
  EnvList list;
  const uint8_t one = '1';
  ASSERT_EQ(SetValue(&list.head, "nocamera", &one, 1), 0);
  EXPECT_EQ(tqusb_write_env(ctx, list.head), 0);
  EXPECT_EQ(typesSent(), (std::vector<uint8_t>{TQ_WRITE_ENV, TQ_ENTER_LOADER, TQ_EXEC}));
  EXPECT_EQ(acc->runMode, 0);
  EXPECT_NE(ctx->link.conn, nullptr);
  // Reading the value back over the reopened link shows both that the link works and that the
  // accessory kept the value through the restarts.
  EnvList back;
  ASSERT_EQ(tqusb_get_env(ctx, &back.head), 0);
  ASSERT_NE(GetValue(back.head, "nocamera"), nullptr);
}

}  // namespace
}  // namespace tqusb::testing
