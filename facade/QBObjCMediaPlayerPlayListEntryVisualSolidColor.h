#pragma once
// The wrapper of a solid-colour entry.

#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

class QBObjCMediaPlayerPlayListEntryVisualSolidColor : public QBObjCMediaPlayerPlayListEntryVisual {
public:
    using Wrapper = std::unique_ptr<QBObjCMediaPlayerPlayListEntryVisualSolidColor>;
    using QBObjCMediaPlayerPlayListEntryVisual::QBObjCMediaPlayerPlayListEntryVisual;

    // Null for no frames, a zero rate or scale, or a component outside 0..1.
    static Wrapper CreateWithNumFrames(unsigned frames, unsigned rate, unsigned scale, double red, double green,
                                       double blue, double alpha);
    // Null unless the tree holds a solid-colour entry.
    static Wrapper CreateWithSerializationObject(const QBObjCMediaPlayerSerializationObject* tree);
};
