#pragma once
// What the repair engine tells the progress display: a bar's name, range and value. The engine
// calls these from its worker thread; an implementation that owns a window hands each call to
// its own thread without waiting, so the repair never waits on the display.

#include <string>

namespace qb::repair {

class ProgressBarSupport {
public:
    virtual ~ProgressBarSupport() = default;
    virtual void initializeProgressBarName(const std::string& name) = 0;
    virtual void initializeProgressBarMinVal(double value) = 0;
    virtual void initializeProgressBarMaxVal(double value) = 0;
    virtual void setProgressBarValue(double value) = 0;
    virtual void incrementProgressBar() = 0;
};

}  // namespace qb::repair
