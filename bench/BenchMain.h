#pragma once
// Shared by every benchmark: quick mode (small inputs, seconds) unless --full is given, and a
// cache folder for inputs the benchmarks make.

#include <filesystem>

namespace qb::bench {

bool fullSizes();
// $XDG_CACHE_HOME/quorbeam-bench, made on first use.
std::filesystem::path cacheDir();

// Registers benchmarks whose cases depend on the mode: `registrar` runs once the options are
// read, so that a mode lists only the cases it runs. Call at namespace scope:
//   const int registered = qb::bench::registerForMode(registerAll);
int registerForMode(void (*registrar)());

}  // namespace qb::bench
