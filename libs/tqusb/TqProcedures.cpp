// Multi-step procedures over the link: accessory firmware, restart, the remote's link and
// firmware, and clearing the remote's pairings.
#include <cstdio>
#include <cstring>
#include <string>

#include "libs/tqusb/TqState.h"
#include "libs/tqusb/tqusb.h"

using namespace tqusb::detail;

namespace {

void report(tqusb_ctx* ctx, tq_status_code code, void* arg) {
  if (ctx->link.status) ctx->link.status(code, arg);
}

// Reopens the link to `identifier`: up to `attempts`, 200 ms apart, printing `retryText`.
bool reopen(tqusb_ctx* ctx, const std::string& identifier, int attempts, const char* retryText) {
  // The pause follows the last failure as well, so 10 attempts take at least 2 s when none
  // succeeds.
  for (int i = 0; i < attempts; ++i) {
    if (tqusb_connect_tq(ctx, identifier.c_str()) == 0) return true;
    sleepUs(200000);
    if (retryText) std::printf("%s\n", retryText);
  }
  return false;
}

// Tells the accessory to start its application and closes the link (ends every write).
void execAndClose(tqusb_ctx* ctx) {
  report(ctx, ST_TQ_RUN_MAIN_APP, ctx->identifier);
  tq_exec(&ctx->link, 0);
  tqusb_disconnect_tq(ctx);
}

bool deviceGone() { return state().lastUsbError == tqusb::kUsbErrorNoDevice; }

// Callers turn kTimedOut into 6 and kGone into 5.
enum class Ack { kAcked, kTimedOut, kGone };

// Sends a remote request until acknowledged, waiting `gapUs` after each failure, until the
// budget (`deadline`, 0 for none) passes. An accessory that left the bus ends the wait too,
// so that "no time-out" cannot mean waiting for ever on a device that is gone.
Ack untilAcked(tqusb_ctx* ctx, int (*send)(tq_link*, int), long gapUs, int64_t deadline) {
  // The deadline is looked at only after a failed send and its pause. The request therefore goes
  // out at least once, even with the budget already spent, and the wait can run past the deadline
  // by a pause and a send.
  for (;;) {
    if (send(&ctx->link, 1) >= 0) return Ack::kAcked;
    if (!ctx->link.conn || deviceGone()) return Ack::kGone;
    sleepUs(gapUs);
    if (deadline > 0 && nowUs() >= deadline) return Ack::kTimedOut;
  }
}

}  // namespace

int tqusb_disconnect_rc() { return 0; }

// Gets the accessory into its loader in up to five rounds, writes the image at address 0 and
// starts the application. Past the null check every path ends in execAndClose, refused arguments
// and failed writes included, so the caller has to reconnect afterwards.
int tqusb_write_fw(tqusb_ctx* ctx, const uint8_t* image, int length) {
  Guard g(lock());
  if (!ctx) return -5;
  if (!ctx->link.conn || length < 0 || (length > 0 && !image)) {
    execAndClose(ctx);
    return -5;
  }
  // Copied because the reconnects happen after tqusb_disconnect_tq and should not rely on what the
  // context holds by then.
  const std::string identifier = ctx->identifier;
  bool inLoader = false;
  for (int round = 0; round < 5 && !inLoader; ++round) {
    int mode = 0;
    // A mode that cannot be read counts as "not in the loader", which leads to another loader
    // request.
    if (ctx->link.conn && tq_getrunmode(&ctx->link, &mode, 0) < 0) mode = 0;
    if (ctx->link.conn && mode != 0) {
      inLoader = true;
      break;
    }
    report(ctx, ST_TQ_RUN_BOOTLOAD, ctx->identifier);
    tq_tqload(&ctx->link, 0);
    tqusb_disconnect_tq(ctx);
    int connected = 0;
    for (int i = 0; i < 100 && !connected; ++i) {
      sleepUs(10000);
      // The callback answers by writing to the int behind `arg`. Without one that does so
      // `connected` stays 0, and reopen is never tried after a loader request.
      report(ctx, ST_TQ_QUERY_CONNECTED, &connected);
    }
    sleepUs(200000);
    if (connected) reopen(ctx, identifier, 11, nullptr);
  }
  if (!inLoader) {
    execAndClose(ctx);
    return -5;
  }
  int rc = tq_writefw(&ctx->link, 0, image, length);
  execAndClose(ctx);
  return rc < 0 ? -5 : 0;
}

// Goes through the loader and back to the application, reopening the link after each switch. 5
// means the link did not come back after the loader request, 1 that it did not after the
// application was started; on 0 the link is open.
int tqusb_reboot(tqusb_ctx* ctx) {
  Guard g(lock());
  if (!ctx) return 5;
  const std::string identifier = ctx->identifier;
  report(ctx, ST_TQ_RUN_BOOTLOAD, ctx->identifier);
  tq_tqload(&ctx->link, 0);
  tqusb_disconnect_tq(ctx);
  sleepUs(500000);
  if (!reopen(ctx, identifier, 10, "retry TQ connect 1")) return 5;
  execAndClose(ctx);
  sleepUs(500000);
  return reopen(ctx, identifier, 10, "retry TQ connect 2") ? 0 : 1;
}

// Loops until the remote is connected and runs its application (mode 0), starting it once if it is
// found in mode 1. `version` does more than receive the result: without it no connect request is
// sent and the call just waits. A `timeoutUs` of 0 or less sets no limit.
int tqusb_connect_rc(tqusb_ctx* ctx, int* version, long timeoutUs) {
  Guard g(lock());
  if (!ctx) return 6;
  if (version) *version = 0;
  const int64_t start = nowUs();
  if (start < 0) return 6;
  bool connectSent = false;
  bool execSent = false;
  for (;;) {
    report(ctx, ST_RC_CONNECTING, nullptr);
    // A failed query gives -1 and so also counts as not connected.
    if (tq_get_rcconn_status(&ctx->link) != 1) {
      if (!ctx->link.conn || deviceGone()) return 6;  // a failed query, not a wait
      if (version && !connectSent) {
        tq_rcconn(&ctx->link, nullptr);
        connectSent = true;
      }
      sleepUs(400000);
      const int64_t now = nowUs();
      if (now < 0) return 6;
      // Measured from the start of the call and checked only while the remote is not connected.
      if (timeoutUs > 0 && now - start >= timeoutUs) {
        TQ_LOG(ctx->link.status, "RC wifi connect timeout (%d ms)",
               static_cast<int>(timeoutUs / 1000));
        return 6;
      }
      continue;
    }
    report(ctx, ST_RC_CONNECTED, nullptr);
    int mode = 0;
    if (tq_getrunmode(&ctx->link, &mode, 1) < 0) {
      TQ_LOG(ctx->link.status, "fail to get RC runmode");
      return 6;
    }
    if (mode == 0) {
      if (version && tq_get_appver(&ctx->link, version, 1) < 0) {
        TQ_LOG(ctx->link.status, "fail to get RC app version");
        return 6;
      }
      return 0;
    }
    if (mode != 1) {
      TQ_LOG(ctx->link.status, "RC runmode is bad (%d)", mode);
      return 6;
    }
    // Starting is tried once. A remote found in mode 1 again counts as success, with *version
    // still 0, instead of looping for ever.
    if (execSent) return 0;
    execSent = true;
    report(ctx, ST_RC_RUN_MAIN_APP, ctx->identifier);
    tq_exec(&ctx->link, 1);
    report(ctx, ST_RC_DISCONNECT, nullptr);
    sleepUs(500000);
  }
}

// Takes the remote to its loader and writes the main image, the UI image or both; a null image
// skips its step. Between the two the new main application is started and the loader entered
// again. Answers 5 for a failure and 6 for a timeout.
int tqusb_write_rcfw(tqusb_ctx* ctx, const uint8_t* mainImage, int mainLength,
                     const uint8_t* uiImage, int uiLength, long timeoutUnitUs) {
  Guard g(lock());
  if (!ctx || mainLength < 0 || uiLength < 0) return 5;
  // One unit is a twentieth of the budget: 1000000 gives 20 s.
  const long budget = timeoutUnitUs > 0 ? timeoutUnitUs * 20 : 0;
  const int64_t start = nowUs();
  if (start < 0) return 5;
  // One deadline is shared by all the untilAcked waits below, so a slow step leaves less for the
  // later ones. The image writes do not look at it.
  const int64_t deadline = budget > 0 ? start + budget : 0;
  const int budgetMs = static_cast<int>(budget / 1000);

  report(ctx, ST_RC_RUN_BOOTLOAD, ctx->identifier);
  if (Ack a = untilAcked(ctx, tq_tqload, 1000000, deadline); a != Ack::kAcked) {
    if (a == Ack::kGone) return 5;
    TQ_LOG(ctx->link.status, "bootrun timeout (%d ms)", budgetMs);
    return 6;
  }
  if (mainImage) {
    if (tq_writercfw(&ctx->link, mainImage, mainLength, TQ_RC_MAIN_CHUNK, ctx, 1) < 0) {
      TQ_LOG(ctx->link.status, "writercfw failed for main image");
      return 5;
    }
  }
  if (uiImage) {
    // With a UI image alone the remote is still in the loader from the first request, so this
    // detour is not needed.
    if (mainImage) {
      report(ctx, ST_RC_RUN_MAIN_APP, ctx->identifier);
      const int64_t stepStart = nowUs();
      const Ack a = untilAcked(ctx, tq_exec, 1000000, deadline);
      if (a == Ack::kGone) return 5;
      // The outcome is ignored, and the wait gets the full budget again rather than what is left
      // before the deadline.
      if (a == Ack::kAcked) tqusb_connect_rc(ctx, nullptr, budget);
      sleepUs(3000000);
      if (a != Ack::kAcked) {
        TQ_LOG(ctx->link.status, "RC tq_exec timeout (%d ms, %d total)",
               static_cast<int>((nowUs() - stepStart) / 1000), budgetMs);
        return 6;
      }
      report(ctx, ST_RC_RUN_BOOTLOAD, ctx->identifier);
      if (Ack b = untilAcked(ctx, tq_tqload, 2000000, deadline); b != Ack::kAcked) {
        if (b == Ack::kGone) return 5;
        TQ_LOG(ctx->link.status, "bootrun timeout (%d ms)", budgetMs);
        return 6;
      }
    }
    // The 0 makes the final image check optional here, while the main image above requires it.
    if (tq_writercfw(&ctx->link, uiImage, uiLength, TQ_RC_UI_CHUNK, ctx, 0) < 0) {
      TQ_LOG(ctx->link.status, "writercfw failed for UI image");
      return 5;
    }
  }
  report(ctx, ST_RC_RUN_MAIN_APP, ctx->identifier);
  const int64_t stepStart = nowUs();
  if (Ack a = untilAcked(ctx, tq_exec, 1000000, deadline); a != Ack::kAcked) {
    if (a == Ack::kGone) return 5;
    TQ_LOG(ctx->link.status, "RC tq_exec timeout (%d ms, %d total)",
           static_cast<int>((nowUs() - stepStart) / 1000), budgetMs);
    return 6;
  }
  // Waits for the remote to return but ignores the outcome: 0 says the images were written and the
  // start was acknowledged.
  tqusb_connect_rc(ctx, nullptr, budget);
  return 0;
}

// Pairings are cleared from the loader, so the remote is sent there first and back to its
// application afterwards. Both waits share one deadline, and a `timeoutUs` of 0 or less means
// none; they then end on an acknowledgement or when the accessory is gone.
int tqusb_clear_pairs(tqusb_ctx* ctx, long timeoutUs) {
  Guard g(lock());
  if (!ctx) return 5;
  const int64_t start = nowUs();
  if (start < 0) return 5;
  const int64_t deadline = timeoutUs > 0 ? start + timeoutUs : 0;
  report(ctx, ST_RC_RUN_BOOTLOAD, ctx->identifier);
  if (Ack a = untilAcked(ctx, tq_tqload, 1000000, deadline); a != Ack::kAcked) {
    if (a == Ack::kGone) return 5;
    TQ_LOG(ctx->link.status, "go-to-bootloader timed out (%d ms)",
           static_cast<int>(timeoutUs / 1000));
    return 6;
  }
  report(ctx, ST_RC_CLEAR_PAIRS, nullptr);
  if (tq_rcpairclear(&ctx->link) < 0) return 5;
  report(ctx, ST_RC_RUN_MAIN_APP, ctx->identifier);
  const int64_t stepStart = nowUs();
  if (Ack a = untilAcked(ctx, tq_exec, 1000000, deadline); a != Ack::kAcked) {
    if (a == Ack::kGone) return 5;
    TQ_LOG(ctx->link.status, "go-to-main app timed out (%d ms, %d total)",
           static_cast<int>((nowUs() - stepStart) / 1000), static_cast<int>(timeoutUs / 1000));
    return 6;
  }
  return 0;
}
