/*
 * Keeps one process-wide flag; relaxed order is enough because no other data is published through
 * it.
 */
#include "libs/common/TerminationRequest.h"

#include <atomic>

namespace qb {
namespace {

std::atomic<bool> requested{false};
// A lock inside the atomic could deadlock a handler against the thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

void requestTermination() noexcept { requested.store(true, std::memory_order_relaxed); }
bool terminationRequested() noexcept { return requested.load(std::memory_order_relaxed); }
void clearTerminationRequest() noexcept { requested.store(false, std::memory_order_relaxed); }

}  // namespace qb
