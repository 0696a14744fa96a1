#pragma once
// Shared by every benchmark: quick mode (small inputs, seconds) unless --full is given, and a
// cache folder for inputs the benchmarks make.

#include <filesystem>

namespace qb::bench {

bool fullSizes();
// $XDG_CACHE_HOME/quorbeam-bench, made on first use.
std::filesystem::path cacheDir();

}  // namespace qb::bench
