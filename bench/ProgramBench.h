#pragma once
// Shared by the benchmarks that run the program itself, as main() starts it, under xvfb-run: its
// application object in a private home, the event loop run on a bound, and the process's
// resident size, now and at its peak.

#include "app/shell/ZVQSApplication.h"

#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace qb::bench {

// VmRSS of /proc/self/status, in MB.
double residentMegabytes();
// What the allocator has handed out and not had back, in MB: beside the resident size, it tells
// memory we hold from memory the allocator keeps.
double heapInUseMegabytes();

// The event loop run for `ms`, or until `done` holds; whether `done` held.
bool runEventsFor(int ms, const std::function<bool()>& done = {});

// The program's home, settings and caches in a folder of the run's own, as the roads give it, so
// that nothing reaches the user's.
QTemporaryDir& programHome();
// The same for a process of its own (a child that makes inputs): `home` is used and not removed.
void usePrivateProgramHome(const QString& home);
// The benchmarks' cache folder (cacheDir()), read once before any program's home moves it.
const std::filesystem::path& programBenchCache();
// The program's application object, ended by its holder before the process's statics are.
std::unique_ptr<qb::shell::ZVQSApplication> programApplication(const char* name);
// A returning user's settings: the tutorials were seen.
void seenTutorials();

// The highest resident size while it lives: the kernel's high-water mark, reset as it starts
// (when the kernel lets it), beside VmRSS sampled every few milliseconds on a thread of its own.
class ResidentPeak {
public:
    ResidentPeak();
    ~ResidentPeak();
    ResidentPeak(const ResidentPeak&) = delete;
    ResidentPeak& operator=(const ResidentPeak&) = delete;
    // The peak so far, in MB.
    double megabytes() const;

private:
    bool markReset_ = false;
    std::atomic<bool> running_{true};
    std::atomic<double> sampled_{0};
    std::thread sampler_;
};

}  // namespace qb::bench
