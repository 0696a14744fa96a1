#pragma once
// The few operating-system services the engine uses directly.

#include <cstdint>

class QBMediaPlayerOSUtilities {
public:
    // Milliseconds: a point on the wall clock or a span.
    using Time = std::int64_t;

    static unsigned GetNumberOfRealCoresOnHostMachine(unsigned* count);
    // Resident and virtual size in bytes; each pointer optional. Sizes above 4 GiB saturate.
    static unsigned GetCurrentMemoryUsage(unsigned* resident, unsigned* virtualSize);
    static unsigned GetTime(Time* now);
    // The larger of a and b minus the smaller (compared as unsigned 64-bit numbers).
    static unsigned GetTimeDelta(Time* a, Time* b, Time* delta);
    static unsigned Sleep(Time* span);
    static unsigned Sleep(unsigned milliseconds);
};
