// The message layer: one request frame out, one reply in (`_tq_rx`), with the sequence
// number shared by the whole process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libs/tqusb/TqState.h"
#include "libs/tqusb/tqusb.h"

using namespace tqusb::detail;

namespace {

constexpr uint32_t kEnvAddress = 0x40000000;
constexpr uint32_t kIdentityAddress = 0x80000000;
constexpr int kMemoryPiece = 32;
constexpr int kMaxEnvPayload = 1468;

// Callers fail again on top of an inner failure, so the printed lines form a trail from the inside
// out, while `lineno` ends up with the outermost one.
int fail(int line, int code = -1) {
  state().lineno = line;
  std::printf("error %d on line %d\n", code, line);
  return code;
}
// A macro, so that __LINE__ is the caller's. TQ_FAIL() gives -1 and TQ_FAIL(-22) gives -22.
#define TQ_FAIL(...) fail(__LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Most significant byte first, whatever the host's byte order.
void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Header of a frame of `payload` bytes with the current sequence number.
void header(uint8_t* f, int payload, uint8_t type) {
  // The length counts the sequence and type bytes but not itself: 8 payload bytes give 00 0A, in a
  // frame of 12 bytes.
  const int len = payload + 2;
  f[0] = static_cast<uint8_t>(len >> 8);
  f[1] = static_cast<uint8_t>(len);
  // Only read here. _tq_rx moves the number on when a matching reply arrives, so each frame, a
  // resend included, needs its header built just before it is written.
  f[2] = state().seqno;
  f[3] = type;
}

// Writes the frame and receives its reply; the count received or -1.
int exchange(tq_link* link, uint8_t* frame, int size, uint8_t* reply, int fewest, int most) {
  if (full_write(frame, link, size) != size) return -1;
  return _tq_rx(reply, link, fewest, most);
}

// A request with the single payload byte 0 (local) or none (remote), answered with 5 bytes
// or a deferred status.
int simpleRequest(tq_link* link, uint8_t type, int remote, uint8_t* reply, int fewestRemote) {
  // For a remote request `fewestRemote` decides what the caller sees: with 5 the deferred status
  // lands in reply[4], with 4 it is dropped.
  uint8_t f[5];
  if (remote) {
    header(f, 0, static_cast<uint8_t>(type | TQ_TO_REMOTE));
    return exchange(link, f, 4, reply, fewestRemote, 5);
  }
  header(f, 1, type);
  f[4] = 0;
  return exchange(link, f, 5, reply, 5, 5);
}

}  // namespace

// Receives the reply to the request just written, which it identifies by the shared lastMsgType
// and not by an argument. A direct reply is stored in `buf`, at most `most` bytes with the header.
// For a deferred one the immediate payload is thrown away and the accessory is polled until it
// gives a status other than 0; the answer is then `fewest`, not a byte count. Frames with another
// sequence number are discarded and the next is read.
int _tq_rx(uint8_t* buf, tq_link* link, int fewest, int most) {
  Guard g(lock());
  State& st = state();
  if (!buf || !link || most < 4 || fewest > most) return TQ_FAIL();
  // Kept in a local because the polls below are written through full_write as well.
  const uint8_t type = st.lastMsgType;
  const bool deferred = (type & TQ_TO_REMOTE) || type == TQ_RC_CONNECT || type == TQ_RC_STATUS;
  // When polled, an image check gets 50 polls 200 ms apart, about 10 s; an ordinary remote request
  // gets 5 at 100 ms, about half a second.
  const int polls = type == TQ_RC_IMAGE_CHECK ? 50 : 5;
  st.pollDelay = (type == TQ_RC_IMAGE_CHECK || type == TQ_RC_MAIN_CHUNK) ? 200000 : 100000;

  if (full_read(buf, link, 4) != 4) return TQ_FAIL();
  for (int discarded = 0;; ++discarded) {
    const int len = (buf[0] << 8) | buf[1];
    // A length below 2 cannot hold the sequence and type bytes it came with.
    if (len < 2) return TQ_FAIL();
    const int payload = len - 2;
    int result = -1;
    // With `most` 5 and a payload of 8, one byte is stored and seven are drained.
    const int store = deferred ? 0 : std::min(payload, most - 4);
    if (store > 0 && full_read(buf + 4, link, store) != store) return TQ_FAIL();
    uint8_t scratch[1024];
    // Bytes that do not fit are still read, otherwise the next read would take them for a frame
    // header.
    for (int rest = payload - store; rest > 0;) {
      const int n = std::min(rest, static_cast<int>(sizeof scratch));
      if (full_read(scratch, link, n) != n) return TQ_FAIL();
      rest -= n;
    }
    if (deferred) {
      for (int i = 0; i < polls && result < 0; ++i) {
        sleepUs(st.pollDelay);
        // Length 2 means no payload. The poll carries the request's own sequence number, which has
        // not advanced yet.
        uint8_t poll[4] = {0x00, 0x02, st.seqno, TQ_POLL};
        if (full_write(poll, link, 4) != 4) return TQ_FAIL();
        uint8_t answer[5];
        if (full_read(answer, link, 5) != 5) return TQ_FAIL();
        const uint8_t status = answer[4];
        // 0 means the remote has not answered yet.
        if (status == 0) continue;
        // With a smaller `most` the caller's buffer may have no fifth byte.
        if (most >= 5) {
          if (type == (TQ_RUN_MODE | TQ_TO_REMOTE)) {
            // Shifted by one because 0 is taken by "not yet": status 1 is run mode 0 and status 2
            // is run mode 1.
            buf[4] = static_cast<uint8_t>(status - 1);
          } else if (type == TQ_RC_IMAGE_CHECK) {
            std::printf("checksum ack received\n");
            buf[4] = 1;
          } else if (fewest == 5) {
            // Callers that ask for just 4 bytes want to know that the remote answered, not what it
            // said.
            buf[4] = status;
          }
        }
        result = fewest;
      }
      if (result < 0) return TQ_FAIL();
    } else {
      if (4 + store < fewest) {
        std::printf("want %d but received %d\n", fewest, 4 + store);
        return TQ_FAIL();
      }
      result = 4 + store;
    }
    // Compared only after the whole frame has been consumed, so a discarded frame leaves the
    // stream at the next header.
    if (buf[2] == st.seqno) {
      // The cast wraps 255 to 0.
      st.seqno = static_cast<uint8_t>(buf[2] + 1);
      return result;
    }
    std::printf("seq no mismatch discarded in _tq_rx t=%d s=%d\n", buf[2], st.seqno);
    if (discarded + 1 >= TQ_MAX_DISCARDED_FRAMES) return TQ_FAIL();
    if (full_read(buf, link, 4) != 4) return TQ_FAIL();
  }
}

// Prints the version and answers the byte count, not the version itself.
int tq_get_bootver(tq_link* link, int remote) {
  Guard g(lock());
  uint8_t r[5] = {};
  int n = simpleRequest(link, TQ_BOOT_VERSION, remote, r, 5);
  if (n < 0) return TQ_FAIL();
  // One byte holds three numbers of 2, 3 and 3 bits: 0x4A is 01 001 010 and prints as 1.1.2.
  std::printf("tqload ver %d.%d.%d\n", r[4] >> 6, (r[4] >> 3) & 7, r[4] & 7);
  return n;
}

int tq_get_appver(tq_link* link, int* version, int remote) {
  Guard g(lock());
  uint8_t r[5] = {};
  uint8_t f[5];
  // Unlike simpleRequest, this sends the zero payload byte to the remote too.
  header(f, 1, static_cast<uint8_t>(TQ_APP_VERSION | (remote ? TQ_TO_REMOTE : 0)));
  f[4] = 0;
  int n = exchange(link, f, 5, r, 5, 5);
  if (n < 0) return TQ_FAIL();
  if (version) *version = r[4];
  return n;
}

// Sends one chunk at a time, each with its target address, and goes on only after an
// acknowledgement of 0. Another acknowledgement makes the same chunk go out again after half a
// second; a failed exchange ends the write at once.
int tq_writefw(tq_link* link, uint32_t base, const uint8_t* image, int length) {
  Guard g(lock());
  if (length == 0) return 0;
  if (!link || !image || length < 0) return TQ_FAIL();
  uint8_t f[8 + TQ_FW_CHUNK_SIZE];
  for (int off = 0; off < length; off += TQ_FW_CHUNK_SIZE) {
    const int n = std::min(TQ_FW_CHUNK_SIZE, length - off);
    put32(f + 4, base + static_cast<uint32_t>(off));
    std::memcpy(f + 8, image + off, n);
    // The frame always carries a full chunk; past the image it is zeros.
    std::memset(f + 8 + n, 0, TQ_FW_CHUNK_SIZE - n);
    for (int retries = 0;; ++retries) {
      // Rebuilt for each try, since the refused one already used up its sequence number.
      header(f, 4 + TQ_FW_CHUNK_SIZE, TQ_FW_CHUNK);
      uint8_t r[5] = {};
      if (exchange(link, f, sizeof f, r, 5, 5) < 0) return TQ_FAIL();
      if (r[4] == 0) break;
      std::printf("^^ retry!\n");
      if (retries >= TQ_MAX_CHUNK_RETRIES) return TQ_FAIL();
      sleepUs(500000);
    }
    const long done = off + n;
    const long percent = done * 100 / length;
    // The percentage travels as the pointer's value and points to nothing: 250 of 1000 bytes
    // passes 25. The callback has to cast it back.
    if (link->status)
      link->status(ST_TQ_PROGRESS, reinterpret_cast<void*>(static_cast<intptr_t>(percent)));
    else
      std::printf(".");
  }
  return 0;
}

// Sends the image in order without addresses, then an empty frame as the end mark, then asks up to
// three times for the image check. The last chunk keeps its real length instead of being padded.
// With `checkRequired` 0, a check that never succeeds still counts as success.
int tq_writercfw(tq_link* link, const uint8_t* image, int length, uint8_t chunkType,
                 tqusb_ctx*, int checkRequired) {
  Guard g(lock());
  if (!link || length < 0 || (length > 0 && !image)) return TQ_FAIL();
  uint8_t f[4 + TQ_FW_CHUNK_SIZE];
  uint8_t r[5] = {};
  // Sends the frame until acknowledged, a bounded number of times.
  auto sendAcked = [&](int payload) {
    for (int tries = 0; tries <= TQ_MAX_CHUNK_RETRIES; ++tries) {
      header(f, payload, chunkType);
      // Any matching reply counts as the acknowledgement; with `most` 4 its payload is drained
      // unseen.
      if (full_write(f, link, 4 + payload) == 4 + payload && _tq_rx(r, link, 4, 4) >= 0)
        return true;
    }
    return false;
  };
  for (int off = 0; off < length; off += TQ_FW_CHUNK_SIZE) {
    const int n = std::min(TQ_FW_CHUNK_SIZE, length - off);
    std::memcpy(f + 4, image + off, n);
    if (!sendAcked(n)) return TQ_FAIL();
    const long percent = static_cast<long>(off + n) * 100 / length;
    if (link->status)
      link->status(ST_TQ_PROGRESS, reinterpret_cast<void*>(static_cast<intptr_t>(percent)));
  }
  if (!sendAcked(0)) return TQ_FAIL();
  for (int i = 0; i < 3; ++i) {
    uint8_t c[4];
    header(c, 0, TQ_RC_IMAGE_CHECK);
    // Cleared so that an earlier answer cannot pass for this one.
    r[4] = 0;
    if (exchange(link, c, 4, r, 5, 5) >= 0 && r[4] != 0) return 0;
  }
  return checkRequired ? TQ_FAIL() : 0;
}

int tq_addrs(tq_link* link, std::vector<uint8_t>* identity) {
  Guard g(lock());
  if (!identity) return TQ_FAIL();
  uint8_t f[12];
  header(f, 8, TQ_READ_MEMORY);
  put32(f + 4, kIdentityAddress);
  put32(f + 8, kMemoryPiece);
  uint8_t r[4 + kMemoryPiece];
  // Fewest and most are both the full frame, so a short reply fails instead of leaving part of `r`
  // unset.
  int n = exchange(link, f, sizeof f, r, sizeof r, sizeof r);
  if (n < 0) return TQ_FAIL();
  identity->assign(r + 4, r + 4 + kMemoryPiece);
  return n;
}

// A refusal by the accessory is printed, yet the answer is still not negative. For the remote the
// status is dropped, so there a non-negative answer means acknowledged and no more.
int tq_exec(tq_link* link, int remote) {
  Guard g(lock());
  uint8_t r[5] = {};
  int n = simpleRequest(link, TQ_EXEC, remote, r, 4);
  if (n < 0) return TQ_FAIL();
  if (!remote && r[4] != 0) std::printf("bad fw!\n");
  return n;
}

// Reads no reply, so the sequence number stays as it is.
int tq_reset(tq_link* link) {
  Guard g(lock());
  uint8_t f[4];
  header(f, 0, TQ_RESET);
  return full_write(f, link, 4) == 4 ? 0 : TQ_FAIL();
}

int tq_tqload(tq_link* link, int remote) {
  Guard g(lock());
  uint8_t r[5] = {};
  int n = simpleRequest(link, TQ_ENTER_LOADER, remote, r, 4);
  if (n < 0) return TQ_FAIL();
  if (!remote && r[4] != 0) std::printf("can't exec!\n");
  return n;
}

// Tries 20 times with 100 ms between tries, long enough to bridge a device that is just starting.
// *runMode is written only on success.
int tq_getrunmode(tq_link* link, int* runMode, int remote) {
  Guard g(lock());
  if (!runMode) return TQ_FAIL();
  int n = -1;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) sleepUs(100000);
    uint8_t r[5] = {};
    uint8_t f[5];
    header(f, 1, static_cast<uint8_t>(TQ_RUN_MODE | (remote ? TQ_TO_REMOTE : 0)));
    f[4] = 0;
    n = exchange(link, f, 5, r, 5, 5);
    if (n >= 0) {
      *runMode = r[4];
      return n;
    }
  }
  return TQ_FAIL();
}

// Reads the block in 32-byte pieces. One failed piece gives an empty vector, never a partial
// block.
std::vector<uint8_t> tq_getenv(tq_link* link) {
  Guard g(lock());
  std::vector<uint8_t> block;
  try {
    block.reserve(TQ_ENV_SIZE);
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (int off = 0; off < TQ_ENV_SIZE; off += kMemoryPiece) {
    uint8_t f[12];
    header(f, 8, TQ_READ_MEMORY);
    put32(f + 4, kEnvAddress + off);
    put32(f + 8, kMemoryPiece);
    uint8_t r[4 + kMemoryPiece];
    if (exchange(link, f, sizeof f, r, sizeof r, sizeof r) < 0) {
      TQ_FAIL();
      return {};
    }
    block.insert(block.end(), r + 4, r + sizeof r);
  }
  return block;
}

int tq_writeenv(tq_link* link, const uint8_t* block, int length) {
  Guard g(lock());
  // Larger payloads are refused here, which also keeps the length within the header's 16 bits.
  if (!block || length < 1 || length > kMaxEnvPayload) return TQ_FAIL();
  std::vector<uint8_t> f(4 + length);
  header(f.data(), length, TQ_WRITE_ENV);
  std::memcpy(f.data() + 4, block, length);
  uint8_t r[5] = {};
  int n = exchange(link, f.data(), static_cast<int>(f.size()), r, 5, 5);
  return n < 0 ? TQ_FAIL() : n;
}

// Sends `length` bytes and returns the output carried by the reply. A length of 0 is allowed, so a
// caller can collect output without typing anything.
int tq_shell_cmd(tq_link* link, const char* text, int length, uint8_t* out, int outCapacity,
                 int* outLength) {
  Guard g(lock());
  // Checked before the other arguments, so an overlong command has its own code.
  if (length > TQ_SHELL_MAX) return TQ_FAIL(-22);
  if (length < 0 || (length > 0 && !text) || !out || outCapacity < 0 || !outLength)
    return TQ_FAIL();
  uint8_t f[4 + TQ_SHELL_MAX];
  header(f, length, TQ_SHELL);
  if (length > 0) std::memcpy(f + 4, text, length);
  uint8_t r[4 + TQ_SHELL_MAX];
  int n = exchange(link, f, 4 + length, r, 4, sizeof r);
  if (n < 0) return TQ_FAIL();
  *outLength = std::min(n - 4, outCapacity);
  // Output beyond `outCapacity` is dropped, not kept for the next call.
  std::memcpy(out, r + 4, *outLength);
  return 0;
}

int tq_rcconn(tq_link* link, const uint8_t* remoteIdentity) {
  Guard g(lock());
  uint8_t f[11] = {};
  header(f, 7, TQ_RC_CONNECT);
  // The payload is one zero byte and a 6-byte identity; without an identity those bytes stay zero.
  if (remoteIdentity) std::memcpy(f + 5, remoteIdentity, 6);
  uint8_t r[5] = {};
  int n = exchange(link, f, sizeof f, r, 4, 5);
  return n < 0 ? TQ_FAIL() : n;
}

// Answers the status byte itself, not a count. It cannot be 0, because _tq_rx treats 0 as pending
// and fails when nothing else comes.
int tq_get_rcconn_status(tq_link* link) {
  Guard g(lock());
  uint8_t f[5];
  header(f, 1, TQ_RC_STATUS);
  f[4] = 0;
  uint8_t r[5] = {};
  if (exchange(link, f, 5, r, 5, 5) < 0) return TQ_FAIL();
  return r[4];
}

int tq_rcpairclear(tq_link* link) {
  Guard g(lock());
  uint8_t f[4];
  header(f, 0, TQ_RC_CLEAR_PAIRS);
  uint8_t r[5] = {};
  int n = exchange(link, f, 4, r, 4, 5);
  return n < 0 ? TQ_FAIL() : n;
}

// Reads a whole regular file of at most `maxSize` bytes. On failure after opening, `out` is left
// empty.
bool readfile(const char* path, int flags, long maxSize, std::vector<char>* out) {
  if (!path || !out || maxSize < 0) return false;
  int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxSize;
  if (ok) {
    // One extra zero byte ends the data, so the vector is one longer than the file: 10 bytes give
    // a size of 11.
    out->assign(static_cast<size_t>(st.st_size) + 1, 0);
    size_t done = 0;
    while (ok && done < static_cast<size_t>(st.st_size)) {
      ssize_t n = ::read(fd, out->data() + done, st.st_size - done);
      // End of file before st_size bytes means the file shrank meanwhile; that is a failure too.
      if (n <= 0) ok = false;
      else done += n;
    }
  }
  ::close(fd);
  if (!ok) out->clear();
  return ok;
}
