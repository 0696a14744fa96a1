#pragma once
// What the monitor outputs ask of the window beyond what every page shares.

namespace qb::document {

class MonitorOutputsHost {
public:
    // The correction panels' rows take their heights again: the 3D panel shown or hidden with a
    // stereo view mode.
    virtual void relayoutCorrectionPanels() = 0;

protected:
    ~MonitorOutputsHost() = default;
};

}  // namespace qb::document
