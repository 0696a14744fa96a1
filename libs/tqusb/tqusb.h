// The wireless accessory's USB link: plain functions with integer codes. The `tq_` functions
// are the message layer (one request frame, one reply); the `tqusb_` functions build listing,
// linking, the environment and the firmware procedures on top. Every call blocks its caller.
// Process-wide state (the sequence number among it) sits behind one lock that every call
// holds while it runs, so exchanges from different threads never interleave; the status
// callback runs on the calling thread and may call back into the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/tqusb/UsbTransport.h"

enum tq_status_code : int {
  ST_TQ_PROGRESS = 1,
  ST_TQ_DISCONNECT = 2,
  ST_TQ_CONNECT = 3,
  ST_TQ_RUN_BOOTLOAD = 4,
  ST_TQ_RUN_MAIN_APP = 5,
  ST_RC_CONNECTING = 6,
  ST_RC_CONNECTED = 7,
  ST_RC_DISCONNECT = 8,
  ST_RC_RUN_BOOTLOAD = 9,
  ST_RC_RUN_MAIN_APP = 10,
  ST_TQ_READ_ENV = 11,
  ST_TQ_WRITE_ENV = 12,
  ST_RC_CLEAR_PAIRS = 13,
  ST_TQ_LOG = 14,
  ST_TQ_QUERY_CONNECTED = 15,
};

enum tq_message_type : uint8_t {
  TQ_BOOT_VERSION = 1,
  TQ_APP_VERSION = 2,
  TQ_FW_CHUNK = 3,
  TQ_READ_MEMORY = 4,
  TQ_EXEC = 5,
  TQ_ENTER_LOADER = 6,
  TQ_RUN_MODE = 8,
  TQ_WRITE_ENV = 13,
  TQ_RC_CONNECT = 17,
  TQ_RC_STATUS = 18,
  TQ_RESET = 20,
  TQ_POLL = 21,
  TQ_SHELL = 32,
  TQ_TO_REMOTE = 0x80,
  TQ_RC_MAIN_CHUNK = 0x83,
  TQ_RC_IMAGE_CHECK = 0x87,
  TQ_RC_UI_CHUNK = 0x8B,
  TQ_RC_CLEAR_PAIRS = 0x8E,
};

// The argument is pointer-sized: an identifier (const char*), a percent (an integer carried
// in the pointer, see tq_status_int), a log text, or an int* for ST_TQ_QUERY_CONNECTED.
using tq_status_fn = std::function<int(tq_status_code, void*)>;
inline long tq_status_int(void* arg) { return static_cast<long>(reinterpret_cast<intptr_t>(arg)); }

inline constexpr uint16_t TQ_USB_VID = 0x2672;
inline constexpr uint16_t TQ_USB_PID = 0x0001;
inline constexpr uint16_t TQ_LEGACY_USB_VID = 0x4255;
inline constexpr uint16_t TQ_LEGACY_USB_PID = 0x2001;
inline constexpr int TQ_FW_CHUNK_SIZE = 480;
inline constexpr int TQ_ENV_SIZE = 1024;
inline constexpr int TQ_SHELL_MAX = 256;
// Bounds on the repeats the accessory can ask for, so a misbehaving device cannot hold the
// caller for ever.
inline constexpr int TQ_MAX_DISCARDED_FRAMES = 16;
inline constexpr int TQ_MAX_CHUNK_RETRIES = 10;

struct tq_conn {
  std::unique_ptr<tqusb::UsbHandle> owned;  // none for a temporary link on a borrowed handle
  tqusb::UsbHandle* handle = nullptr;
  std::vector<uint8_t> buffer;
  int bufsize = 0;
  int pos = 0;
  int pending = 0;
};

using tq_write_fn = int (*)(tq_conn*, const uint8_t*, int, const tq_status_fn&);
using tq_read_fn = int (*)(tq_conn*, uint8_t*, int, const tq_status_fn&);

// What every message function talks through.
struct tq_link {
  tq_conn* conn = nullptr;
  tq_write_fn write = nullptr;
  tq_read_fn read = nullptr;
  tq_status_fn status;
};

struct tqusb_ctx {
  std::shared_ptr<tqusb::UsbTransport> usb;
  char identifier[64] = {};
  tq_link link;
};

struct tq_list_t {
  std::optional<std::string> name;    // at most 31 characters
  std::string identifier;             // serial-number string descriptor
  std::optional<std::string> serial;  // bytes 18 to 31 of the identity block
  int appVersion = 0;
  std::optional<std::string> rcName;
  int rcConnected = 0;
  std::shared_ptr<tqusb::UsbDevice> device;
  int maxPacketSize = 0;
  tq_list_t* next = nullptr;
};

struct tq_env_entry {
  std::string name;
  std::vector<uint8_t> value;
  tq_env_entry* next = nullptr;
  int length() const { return static_cast<int>(value.size()); }
};

// ---- context, listing, link ----
int tqusb_init(tqusb_ctx** ctx, tq_status_fn status);
// As tqusb_init over a given transport (tests pass their fake bus).
int tqusb_init_with(tqusb_ctx** ctx, tq_status_fn status,
                    std::shared_ptr<tqusb::UsbTransport> usb);
int tqusb_exit(tqusb_ctx* ctx);
int tqusb_legacy();
int tqusb_list_tq(tqusb_ctx* ctx, tq_list_t** list);
int tqusb_tqlist_free(tq_list_t* list);
int tqusb_connect_tq(tqusb_ctx* ctx, const char* identifier);
int tqusb_disconnect_tq(tqusb_ctx* ctx);

// ---- transfer functions ----
int tqusb_write(tq_conn* conn, const uint8_t* data, int count, const tq_status_fn& status);
int tqusb_read(tq_conn* conn, uint8_t* dest, int count, const tq_status_fn& status);
int full_write(const uint8_t* frame, tq_link* link, int count);
int full_read(uint8_t* dest, tq_link* link, int count);

// ---- message layer ----
int tq_get_bootver(tq_link* link, int remote);
int tq_get_appver(tq_link* link, int* version, int remote);
int tq_writefw(tq_link* link, uint32_t base, const uint8_t* image, int length);
int tq_writercfw(tq_link* link, const uint8_t* image, int length, uint8_t chunkType,
                 tqusb_ctx* ctx, int checkRequired);
int tq_addrs(tq_link* link, std::vector<uint8_t>* identity);
int tq_exec(tq_link* link, int remote);
int tq_reset(tq_link* link);
int tq_tqload(tq_link* link, int remote);
int tq_getrunmode(tq_link* link, int* runMode, int remote);
// The 1024 bytes of accessory memory from 0x40000000; empty when a piece failed.
std::vector<uint8_t> tq_getenv(tq_link* link);
int tq_writeenv(tq_link* link, const uint8_t* block, int length);
// Copies at most `outCapacity` output bytes; the rest of a longer reply is dropped.
int tq_shell_cmd(tq_link* link, const char* text, int length, uint8_t* out, int outCapacity,
                 int* outLength);
int tq_rcconn(tq_link* link, const uint8_t* remoteIdentity);
int tq_get_rcconn_status(tq_link* link);
int tq_rcpairclear(tq_link* link);
int _tq_rx(uint8_t* buf, tq_link* link, int fewest, int most);
// Reads a whole file of at most maxSize bytes into `out` (a NUL after it); false otherwise.
bool readfile(const char* path, int flags, long maxSize, std::vector<char>* out);

// ---- environment ----
const std::vector<uint8_t>* GetValue(const tq_env_entry* list, const char* key);
int SetValue(tq_env_entry** list, const char* key, const uint8_t* value, int length);
void RemoveValue(tq_env_entry** list, const char* key);
int tqusb_get_env(tqusb_ctx* ctx, tq_env_entry** list);
int tqusb_write_env_noboot(tqusb_ctx* ctx, const tq_env_entry* list);
int tqusb_write_env(tqusb_ctx* ctx, const tq_env_entry* list);
int tqusb_tqenv_free(tq_env_entry* list);
// Block encoding and parsing, also used by the fuzzer: encode answers 0 or 3 (does not fit).
int tq_env_encode(const tq_env_entry* list, std::vector<uint8_t>* block, int* needed);
tq_env_entry* tq_env_parse(const uint8_t* block, int size);

// ---- procedures ----
int tqusb_connect_rc(tqusb_ctx* ctx, int* version, long timeoutUs);
int tqusb_disconnect_rc();
int tqusb_reboot(tqusb_ctx* ctx);
int tqusb_write_fw(tqusb_ctx* ctx, const uint8_t* image, int length);
int tqusb_write_rcfw(tqusb_ctx* ctx, const uint8_t* mainImage, int mainLength,
                     const uint8_t* uiImage, int uiLength, long timeoutUnitUs);
int tqusb_clear_pairs(tqusb_ctx* ctx, long timeoutUs);
// Shell console on `fd` until it sends Ctrl-C or ends; standard input is raw meanwhile.
int tqusb_cli(tqusb_ctx* ctx, int fd);

// ---- waits ----
// Every wait of the library goes through these; tests install a virtual clock. `now`
// answers microseconds on a monotonic clock, or a negative value when the clock failed.
// Passing empty functions restores the real clock.
void tqusb_set_clock(std::function<void(long us)> sleep, std::function<int64_t()> now);
// The sequence number of the next request (never reset while the process lives).
uint8_t tqusb_seqno();
