#pragma once
// What full screen asks of the edit room for its floating panels: the correction panels of a
// clip with sound and the look panel, which the floating panels show.

#include <memory>
#include <vector>

namespace qb::panels {
class expandableLook;
class expandablePanel;
}

namespace qb::document {

class CorrectionPanels {
public:
    // The correction panels of a clip with picture and sound.
    virtual const std::vector<std::shared_ptr<qb::panels::expandablePanel>>& audioVideoPanels() const = 0;
    // The look panel; null before the window's set-up made it.
    virtual qb::panels::expandableLook* lookPanel() const = 0;

protected:
    ~CorrectionPanels() = default;
};

}  // namespace qb::document
