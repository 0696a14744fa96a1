/*
 * Wraps processor count, memory use, wall clock and sleeping as stateless static calls that return
 * a status and hand results back through pointers.
 */
#include "QBMediaPlayerOSUtilities.h"

#include "QBMediaPlayerStatus.h"
#include "platform/ProcessorInfo.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

using namespace QBMediaPlayerStatus;

unsigned QBMediaPlayerOSUtilities::GetNumberOfRealCoresOnHostMachine(unsigned* count)
{
    if (!count) return BadArgument;
    *count = qb::platform::physicalProcessorCount();
    return Success;
}

unsigned QBMediaPlayerOSUtilities::GetCurrentMemoryUsage(unsigned* resident, unsigned* virtualSize)
{
    // The virtual size doubles as the test that readings are available, so it is read even when
    // virtualSize is null.
    const std::uint64_t virtualBytes = qb::platform::virtualMemoryBytes();
    if (virtualBytes == 0) return Failed;  // statm could not be read
    // Saturates rather than truncates: 5 GiB is reported as 4294967295, not as 1 GiB.
    const auto clamp32 = [](unsigned long long bytes) {
        return static_cast<unsigned>(std::min<unsigned long long>(bytes, std::numeric_limits<unsigned>::max()));
    };
    if (resident) *resident = clamp32(qb::platform::residentMemoryBytes());
    if (virtualSize) *virtualSize = clamp32(virtualBytes);
    return Success;
}

unsigned QBMediaPlayerOSUtilities::GetTime(Time* now)
{
    if (!now) return BadArgument;
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    *now = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    return Success;
}

unsigned QBMediaPlayerOSUtilities::GetTimeDelta(Time* a, Time* b, Time* delta)
{
    if (!a || !b || !delta) return BadArgument;
    // Unsigned subtraction cannot overflow the way signed subtraction could. The order of a and b
    // does not matter: 1000 and 400 give 600 either way.
    const auto ua = static_cast<std::uint64_t>(*a);
    const auto ub = static_cast<std::uint64_t>(*b);
    *delta = static_cast<Time>(ua > ub ? ua - ub : ub - ua);
    return Success;
}

unsigned QBMediaPlayerOSUtilities::Sleep(Time* span)
{
    if (!span) return BadArgument;
    // A zero or negative span returns at once with Success.
    if (*span > 0) std::this_thread::sleep_for(std::chrono::milliseconds(*span));
    return Success;
}

unsigned QBMediaPlayerOSUtilities::Sleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return Success;
}
