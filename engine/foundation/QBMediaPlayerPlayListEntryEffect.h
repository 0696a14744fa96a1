#pragma once
// An effect still to be applied to an image on its way through the render pipeline. The
// playlist model derives the concrete effects; pipeline images own and delete them.

class QBMediaPlayerPlayListEntryEffect {
public:
    virtual ~QBMediaPlayerPlayListEntryEffect() = default;
};
