#pragma once
// Which groups of a copied clip's settings a paste applies: the choices of the paste filter's
// check boxes, and the copied set reduced to them.

#include "EyeMetadataSet.h"

namespace qb::corrections {

struct PasteFilterChoices {
    bool workspaceCurves = true;
    bool look = true;
    bool debayer = true;
    bool framing = true;
    bool localOverlays = true;
    // Eye view: the master switch, then both eyes (main-eye settings) and the two eye deltas.
    bool eyeView = true;
    bool bothEyes = true;
    bool leftDelta = true;
    bool rightDelta = true;
    // Eye settings. Orientation and primaries only switch the boxes after them.
    bool orientation = true;
    bool flips = true;
    bool zoom = true;
    bool horizontal = true;
    bool vertical = true;
    bool floatingWindows = true;
    bool whiteBalance = true;
    bool primaries = true;
    bool exposure = true;
    bool contrast = true;
    bool saturation = true;
    bool lift = true;
    bool gamma = true;
    bool gain = true;

    static PasteFilterChoices none();
};

// The copied set with the unchosen tags removed. Only the main set is read; its eyes ("COL1",
// "COL2") are filtered and answered as the left and right eyes as well. Keyframe lists ("CTLp")
// never pass. An absent or empty main set gives a set with only an empty main set. The input
// is not changed.
EyeMetadataSet filterMetadata(const PasteFilterChoices& choices, const EyeMetadataSet& copied);

}  // namespace qb::corrections
