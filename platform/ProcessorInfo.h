#pragma once
// Processor and memory facts for sizing worker pools.

#include <cstdint>
#include <filesystem>

namespace qb::platform {

// Physical cores (hyper-threads of one core counted once), from the CPU topology in sysfs;
// falls back to the online logical count. Never 0.
unsigned physicalProcessorCount();
// The same count over another sysfs root, so that tests can give a made-up topology.
unsigned physicalProcessorCount(const std::filesystem::path& cpuRoot);

// Logical processors this process may run on (its affinity; a core's second hyper-thread counts,
// since encoding and decoding keep both busy). Never 0. Every worker pool of the process is
// sized from it, so that together they run one thread per processor.
unsigned workerThreadCount();

// This process's resident memory in bytes, from /proc/self/statm (0 when unknown).
std::uint64_t residentMemoryBytes();
// This process's virtual memory size in bytes, from the same source (0 when unknown).
std::uint64_t virtualMemoryBytes();

}  // namespace qb::platform
