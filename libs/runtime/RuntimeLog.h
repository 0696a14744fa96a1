#pragma once
// The runtime's diagnostic lines ("Piperouter exit", "Overwrite data in channel write", ...).
// They go to standard error unless a sink is installed, which tests use to watch for them.

#include <functional>
#include <string_view>

namespace qb::runtime {

using RuntimeLogSink = std::function<void(std::string_view line)>;

// Installs a sink for every later line (an empty function restores standard error) and
// returns the one it replaces. Thread-safe.
RuntimeLogSink setRuntimeLogSink(RuntimeLogSink sink);
void runtimeLog(std::string_view line);

}  // namespace qb::runtime
