#pragma once
// What the edit room asks of the document beyond what every page shares: the storyboard the timeline
// made held, the chosen item's settings loaded without marking the project, the transport shown at
// its start and the engine receivers. What it shows on the transport and the picture it asks of
// the player (EditTransport); the other pages, through their faces.

#include "app/document/ProjectPageHost.h"

#include <cstddef>
#include <memory>
#include <vector>

class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListStoryboard;

namespace qb::document {

class EditRoomHost {
public:
    // The document holds the storyboard the timeline made, even if the player refuses it.
    virtual void holdTimelineStoryboard(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next) = 0;
    // The edited item's settings loaded as it is chosen, which is no change of the project.
    virtual void loadChosenItemSettings() = 0;
    // Nothing to show: the scrub slider's marks at its ends and its knob, the play head's time
    // and the in and out times at the start.
    virtual void showTransportAtStart() = 0;

    // The document's receivers of the engine's notices; empty before it made them.
    virtual EngineReceivers engineReceivers() = 0;

protected:
    ~EditRoomHost() = default;
};

}  // namespace qb::document
