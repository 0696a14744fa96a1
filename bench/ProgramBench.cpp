/*
 * Reads the process's memory from /proc and from the allocator, and sets up the Qt application the
 * benchmarks run inside. The home has to be moved before the application object is made, since
 * settings and caches are looked up from it. Events run only while a caller is in runEventsFor,
 * whereas the peak is sampled on its own thread and so keeps up while the caller blocks.
 */
#include "ProgramBench.h"
#include "BenchMain.h"

#include "app/document/ZQSController.h"
#include "app/shell/testing/PrivateHome.h"
#include "app/utilities/MainBundle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QThread>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qb::bench {

namespace {

// A field of /proc/self/status in kB, or -1.
double statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string name = std::string(field) + ":";
    std::string line;
    // The colon is part of the match, so a field whose name merely begins the same is passed over;
    // strtod skips the padding and stops at "kB".
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::strtod(line.c_str() + name.size(), nullptr);
    return -1;
}

}  // namespace

double residentMegabytes() { return std::max(0.0, statusKilobytes("VmRSS")) / 1024.0; }

double heapInUseMegabytes()
{
    // uordblks counts the bytes in use in the arenas, hblkhd those in blocks mapped on their own;
    // large buffers show up only in the second.
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

bool runEventsFor(int ms, const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves deleteLater objects waiting when no exec() loop is running, so they
        // are sent here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done && done()) return true;
        QThread::msleep(5);
    }
    return !done || done();
}

const std::filesystem::path& programBenchCache()
{
    static const std::filesystem::path dir = cacheDir();
    return dir;
}

void usePrivateProgramHome(const QString& home)
{
    programBenchCache();
    qb::shell::testing::usePrivateHome(home);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
}

QTemporaryDir& programHome()
{
    static QTemporaryDir home;
    static const bool made = [] {
        usePrivateProgramHome(home.path());
        return true;
    }();
    (void)made;
    return home;
}

std::unique_ptr<qb::shell::ZVQSApplication> programApplication(const char* name)
{
    // QCoreApplication keeps references to argc and argv, which must outlive it; hence the
    // statics.
    static int argc = 1;
    static std::string program;
    static char* argv[] = {nullptr, nullptr};
    program = name;
    argv[0] = program.data();
    auto app = std::make_unique<qb::shell::ZVQSApplication>(argc, argv);
    qb::setMainBundlePath(QStringLiteral(QB_PROGRAM_DIR));
    return app;
}

void seenTutorials()
{
    QSettings settings;
    settings.setValue(ZQSController::kSeenImportTutorialKey, true);
    settings.setValue(ZQSController::kSeenEditTutorialKey, true);
}

ResidentPeak::ResidentPeak()
{
    // Writing 5 resets the process's VmHWM to its present resident size.
    std::ofstream clear("/proc/self/clear_refs");
    markReset_ = bool(clear << "5" << std::flush);
    // Set before the thread starts; from then on only the sampler writes it, so its load and store
    // need no exchange.
    sampled_ = residentMegabytes();
    sampler_ = std::thread([this] {
        while (running_.load()) {
            const double now = residentMegabytes();
            if (now > sampled_.load()) sampled_.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });
}

ResidentPeak::~ResidentPeak()
{
    running_.store(false);
    sampler_.join();
}

double ResidentPeak::megabytes() const
{
    const double mark = markReset_ ? statusKilobytes("VmHWM") / 1024.0 : 0;
    return std::max(mark, sampled_.load());
}

}  // namespace qb::bench
