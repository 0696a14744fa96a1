#pragma once
// Breaks a blocking system call (an open of a FIFO without a writer) after a few seconds, so
// that a reader that hangs fails its test instead of holding it until the time-out: a no-op
// SIGALRM handler without SA_RESTART makes the call return EINTR. Restored when destroyed.

#include <csignal>

#include <unistd.h>

namespace qb::test {

class HangBreaker {
public:
    explicit HangBreaker(unsigned seconds = 5)
    {
        struct sigaction wake {};
        wake.sa_handler = [](int) {};
        ::sigaction(SIGALRM, &wake, &before_);
        ::alarm(seconds);
    }
    ~HangBreaker()
    {
        ::alarm(0);
        ::sigaction(SIGALRM, &before_, nullptr);
    }
    HangBreaker(const HangBreaker&) = delete;
    HangBreaker& operator=(const HangBreaker&) = delete;

private:
    struct sigaction before_ {};
};

}  // namespace qb::test
