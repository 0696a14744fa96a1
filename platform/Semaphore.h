#pragma once
// A counting semaphore: unnamed (process-private) or named. A named one is created with
// O_EXCL under "/" plus its 16 name bytes in hex and unlinked at once, so no name outlives the
// process and no other process can open it by accident.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

#include <semaphore.h>

namespace qb::platform {

class Semaphore {
public:
    static std::unique_ptr<Semaphore> createUnnamed(unsigned initial, std::error_code& ec);
    // `name` must hold 16 bytes (a fresh UUID); a name already in use fails with EEXIST.
    static std::unique_ptr<Semaphore> createNamed(std::span<const std::uint8_t, 16> name, unsigned initial,
                                                  std::error_code& ec);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal();
    // Blocks until the count is positive; interruptions by signals are retried.
    void wait();
    bool tryWait();
    // False when the time ran out first.
    bool waitFor(std::chrono::nanoseconds timeout);

private:
    Semaphore() = default;
    sem_t unnamed_{};
    sem_t* sem_ = nullptr;
    bool named_ = false;
};

}  // namespace qb::platform
