#pragma once
// Checks of internal invariants that stay on in every build: a broken invariant stops the
// program with the failed expression, the source file and the function, as assert() would.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void qbFatalAssertFailed(const char* text, const char* file, int line,
                                             const char* function)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, text);
    std::fflush(stderr);
    std::abort();
}

// The message is the given text, for checks whose literal expression would itself misbehave.
#define QB_FATAL_ASSERT_MSG(condition, text)                                                  \
    ((condition) ? static_cast<void>(0)                                                       \
                 : qbFatalAssertFailed(text, __FILE_NAME__, __LINE__, __func__))
#define QB_FATAL_ASSERT(condition) QB_FATAL_ASSERT_MSG(condition, #condition)
