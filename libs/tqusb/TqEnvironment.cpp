// The accessory's environment: the 1024-byte block in its memory, the key/value list it is
// parsed into, and the encoding sent back with TQ_WRITE_ENV.
#include <cstring>

#include "libs/tqusb/TqState.h"
#include "libs/tqusb/tqusb.h"

using namespace tqusb::detail;

namespace {

constexpr int kHeader = 8;
constexpr int kEntriesEnd = 1023;  // entries may use offsets 8 to 1022
constexpr int kMaxName = 254;      // 255 is the end marker
// The largest number the two-byte length form can hold, 15 bits.
constexpr int kMaxValue = 32767;

void append(tq_env_entry** list, tq_env_entry* e) {
  while (*list) list = &(*list)->next;
  *list = e;
}

tq_env_entry* find(tq_env_entry* list, const char* key) {
  for (; list; list = list->next)
    if (list->name == key) return list;
  return nullptr;
}

}  // namespace

// Walks entries of the form name length, name, value length, value, until the 0xFF marker or the
// first entry that does not fit. What was read before that point is kept, so a damaged block gives
// a shorter list and no error. The caller owns the list and releases it with tqusb_tqenv_free.
tq_env_entry* tq_env_parse(const uint8_t* block, int size) {
  tq_env_entry* list = nullptr;
  if (!block) return nullptr;
  const int end = std::min(size, kEntriesEnd);
  int pos = kHeader;
  while (pos < end) {
    const int n = block[pos];
    // A block whose first entry byte is 0xFF therefore gives an empty list.
    if (n == 0xFF) break;
    if (pos + 1 + n >= end) break;  // the name, and at least one length byte after it
    const uint8_t* name = block + pos + 1;
    int p = pos + 1 + n;
    int valueLen = block[p];
    int lengthBytes = 1;
    // The high bit marks a two-byte length, high part first: 0x81 0x2C is 1 * 256 + 44 = 300.
    if (valueLen & 0x80) {
      if (p + 1 >= end) break;
      valueLen = (valueLen & 0x7F) * 256 + block[p + 1];
      lengthBytes = 2;
    }
    const int valueAt = p + lengthBytes;
    if (valueAt + valueLen > end) break;  // would run past the entries' room
    // Entries without a name or with a zero length byte are left out, but `pos` still moves past
    // them so that the next entry is found.
    const bool skip = n == 0 || name[0] == 0 || block[p] == 0;
    if (!skip) {
      try {
        auto* e = new tq_env_entry;
        // The name ends at its first zero byte, even when the stored length is larger.
        e->name.assign(reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), n));
        e->value.assign(block + valueAt, block + valueAt + valueLen);
        append(&list, e);
      } catch (const std::bad_alloc&) {
        // this entry is lost; the rest are still read
      }
    }
    pos = valueAt + valueLen;
  }
  return list;
}

// Writes the entries and the end marker, without the 8 header bytes the parser skips. On refusal
// it answers 3 and leaves `block` empty.
int tq_env_encode(const tq_env_entry* list, std::vector<uint8_t>* block, int* needed) {
  block->clear();
  int size = 1;  // the end byte
  // An entry "ssid" with a 5-byte value takes 1 + 4 + 1 + 5 = 11 bytes, 12 with the end byte.
  for (const tq_env_entry* e = list; e; e = e->next)
    size += 1 + static_cast<int>(e->name.size()) + (e->length() >= 128 ? 2 : 1) + e->length();
  // Set before the checks, so a refused caller can still report the size.
  if (needed) *needed = size;
  // These limits make the narrowing below lossless: a name length stays under the 0xFF marker, and
  // 32767 >> 8 is 127, which leaves the high bit free.
  for (const tq_env_entry* e = list; e; e = e->next)
    if (e->name.empty() || e->name.size() > kMaxName || e->length() > kMaxValue) return 3;
  if (size > TQ_ENV_SIZE) return 3;
  for (const tq_env_entry* e = list; e; e = e->next) {
    block->push_back(static_cast<uint8_t>(e->name.size()));
    block->insert(block->end(), e->name.begin(), e->name.end());
    const int len = e->length();
    if (len < 128) {
      block->push_back(static_cast<uint8_t>(len));
    } else {
      block->push_back(static_cast<uint8_t>(0x80 | (len >> 8)));
      block->push_back(static_cast<uint8_t>(len & 0xFF));
    }
    block->insert(block->end(), e->value.begin(), e->value.end());
  }
  block->push_back(0xFF);
  return 0;
}

// The pointer leads into the list and stays good only while that entry exists and its value is
// unchanged. Null means the key was not found.
const std::vector<uint8_t>* GetValue(const tq_env_entry* list, const char* key) {
  if (!key) return nullptr;
  for (; list; list = list->next)
    if (list->name == key) return &list->value;
  return nullptr;
}

// Replaces the first entry with this key or appends a new one. Answers 3 for bad arguments or too
// much data and 4 when memory runs out.
int SetValue(tq_env_entry** list, const char* key, const uint8_t* value, int length) {
  if (!list || !key || length < 0 || (length > 0 && !value)) return 3;
  const size_t keyLen = std::strlen(key);
  if (keyLen == 0 || keyLen > kMaxName || length > kMaxValue) return 3;
  tq_env_entry* existing = find(*list, key);
  long estimate = 0;
  for (const tq_env_entry* e = *list; e; e = e->next)
    estimate += static_cast<long>(e->name.size()) + e->length() + 5;
  // Counting the new entry too, so the list never grows past what one block can carry.
  estimate += existing ? length - existing->length() : static_cast<long>(keyLen) + length + 5;
  if (estimate > TQ_ENV_SIZE - 1) return 3;
  try {
    // Copied before the list is touched: a failed allocation leaves the old value in place, and
    // `value` may even point into the entry being replaced.
    std::vector<uint8_t> copy(value, value + length);
    if (existing) {
      existing->value = std::move(copy);
      return 0;
    }
    auto* e = new tq_env_entry;
    e->name = key;
    e->value = std::move(copy);
    append(list, e);
  } catch (const std::bad_alloc&) {
    return 4;
  }
  return 0;
}

void RemoveValue(tq_env_entry** list, const char* key) {
  if (!list || !key) return;
  // Walks the links themselves, so removing the head needs no special case. Only the first match
  // is removed.
  for (tq_env_entry** p = list; *p; p = &(*p)->next)
    if ((*p)->name == key) {
      tq_env_entry* e = *p;
      *p = e->next;
      delete e;
      return;
    }
}

int tqusb_tqenv_free(tq_env_entry* list) {
  while (list) {
    // Read before the delete, since `list` is gone afterwards.
    tq_env_entry* next = list->next;
    delete list;
    list = next;
  }
  return 0;
}

int tqusb_get_env(tqusb_ctx* ctx, tq_env_entry** list) {
  Guard g(lock());
  if (!ctx || !list) return 3;
  *list = nullptr;
  if (ctx->link.status) ctx->link.status(ST_TQ_READ_ENV, ctx->identifier);
  std::vector<uint8_t> block = tq_getenv(&ctx->link);
  // An incomplete read also answers 0, with *list null; 3 is kept for null arguments. Callers have
  // to look at the list as well as the code.
  if (block.size() != TQ_ENV_SIZE) return 0;
  *list = tq_env_parse(block.data(), static_cast<int>(block.size()));
  return 0;
}

int tqusb_write_env_noboot(tqusb_ctx* ctx, const tq_env_entry* list) {
  Guard g(lock());
  if (!ctx) return 3;
  std::vector<uint8_t> block;
  int needed = 0;
  // A block cut short would erase the left-out keys on the accessory: send nothing.
  if (tq_env_encode(list, &block, &needed) != 0) {
    TQ_LOG(ctx->link.status, "supplied environment is too big (%d < %d).", TQ_ENV_SIZE, needed);
    return 3;
  }
  if (ctx->link.status) ctx->link.status(ST_TQ_WRITE_ENV, ctx->identifier);
  // Success is the size of the reply, so anything not positive is a failure.
  if (tq_writeenv(&ctx->link, block.data(), static_cast<int>(block.size())) <= 0) {
    TQ_LOG(ctx->link.status, "write_env failed");
    return 5;
  }
  return 0;
}

int tqusb_write_env(tqusb_ctx* ctx, const tq_env_entry* list) {
  // The functions called below take the same lock again, so it has to be re-entrant.
  Guard g(lock());
  // A failed write must not be hidden behind the restart's success.
  int rc = tqusb_write_env_noboot(ctx, list);
  if (rc != 0) return rc;
  return tqusb_reboot(ctx);
}
