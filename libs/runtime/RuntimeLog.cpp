/*
 * Delivers lines one at a time: a single mutex guards the function-local sink and stays locked
 * while that sink runs, so a sink must not itself log or install another.
 */
#include "libs/runtime/RuntimeLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace qb::runtime {
namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
RuntimeLogSink& logSink() {
    static RuntimeLogSink sink;
    return sink;
}
}  // namespace

RuntimeLogSink setRuntimeLogSink(RuntimeLogSink sink) {
    std::lock_guard lock(logMutex());
    std::swap(sink, logSink());
    return sink;
}

void runtimeLog(std::string_view line) {
    std::lock_guard lock(logMutex());
    if (logSink()) {
        logSink()(line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace qb::runtime
