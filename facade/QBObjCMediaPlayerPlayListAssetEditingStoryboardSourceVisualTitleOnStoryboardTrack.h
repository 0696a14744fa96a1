#pragma once
// The wrapper of the editor of a title standing on the storyboard track itself. It edits what
// the title against the background edits; only its engine class (and so its length rule)
// differs. It has no clipboard payload.

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle {
public:
    std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> clipboardRepresentation() override
    {
        return nullptr;
    }

protected:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground* title() const override;
};
