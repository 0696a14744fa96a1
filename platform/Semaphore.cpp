/*
 * Puts a POSIX semaphore behind one pointer, sem_, so that signalling and waiting are the same
 * whether it lies inside the object or was opened by name. The factories hand out an object only
 * once its semaphore exists; otherwise they return null with errno in ec.
 */
#include "Semaphore.h"

#include "Uuid.h"

#include <fcntl.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace qb::platform {

std::unique_ptr<Semaphore> Semaphore::createUnnamed(unsigned initial, std::error_code& ec)
{
    ec.clear();
    std::unique_ptr<Semaphore> s(new Semaphore);
    if (::sem_init(&s->unnamed_, 0, initial) != 0) {
        ec = {errno, std::generic_category()};
        return nullptr;
    }
    // Set only after sem_init succeeds, so that the destructor skips a semaphore that was never
    // initialised.
    s->sem_ = &s->unnamed_;
    return s;
}

std::unique_ptr<Semaphore> Semaphore::createNamed(std::span<const std::uint8_t, 16> name, unsigned initial,
                                                  std::error_code& ec)
{
    ec.clear();
    // Raw bytes may hold '/' or 0, so the name is spelled in hex.
    const std::string path = "/" + hexString(name.data(), name.size());
    sem_t* sem = ::sem_open(path.c_str(), O_CREAT | O_EXCL, 0600, initial);
    if (sem == SEM_FAILED) {
        ec = {errno, std::generic_category()};
        return nullptr;
    }
    ::sem_unlink(path.c_str());
    std::unique_ptr<Semaphore> s(new Semaphore);
    s->sem_ = sem;
    s->named_ = true;
    return s;
}

Semaphore::~Semaphore()
{
    if (!sem_) return;
    if (named_)
        ::sem_close(sem_);
    else
        ::sem_destroy(sem_);
}

void Semaphore::signal() { ::sem_post(sem_); }

void Semaphore::wait()
{
    while (::sem_wait(sem_) != 0 && errno == EINTR) {
    }
}

bool Semaphore::tryWait()
{
    int r;
    while ((r = ::sem_trywait(sem_)) != 0 && errno == EINTR) {
    }
    return r == 0;
}

bool Semaphore::waitFor(std::chrono::nanoseconds timeout)
{
    // sem_clockwait on the monotonic clock: a change of the wall clock does not stretch the wait.
    if (timeout < std::chrono::nanoseconds::zero()) timeout = std::chrono::nanoseconds::zero();
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Carries whole seconds out of the sum, because tv_nsec must stay below one billion: 0.9 s
    // past the second plus a 0.3 s timeout is 1.2 s, which adds 1 to tv_sec and leaves 200,000,000
    // in tv_nsec.
    const auto total = std::chrono::nanoseconds(deadline.tv_nsec) + timeout;
    deadline.tv_sec += static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(total).count());
    deadline.tv_nsec = static_cast<long>((total % std::chrono::seconds(1)).count());
    for (;;) {
        // The deadline is absolute, so a retry after a signal waits only for the time that is
        // left.
        if (::sem_clockwait(sem_, CLOCK_MONOTONIC, &deadline) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace qb::platform
