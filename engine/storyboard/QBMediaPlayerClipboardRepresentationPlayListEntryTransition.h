#pragma once
// A copied storyboard transition for paste and drag: its own copies of a visual transition, an
// audible transition or both, and the transition's length in playlist frames as the copier
// measured it. Writes itself as a node and is rebuilt from one. Not locked.

#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"

#include <memory>

class QBMediaPlayerClipboardRepresentationPlayListEntryTransition : public QBMediaPlayerClipboardRepresentation {
public:
    static constexpr const char* kClassName = "QBMediaPlayerClipboardRepresentationPlayListEntryTransition";
    using Visual = QBMediaPlayerPlayListEntryTransitionVisual;
    using Audible = QBMediaPlayerPlayListEntryTransitionAudible;

    QBMediaPlayerClipboardRepresentationPlayListEntryTransition();
    virtual ~QBMediaPlayerClipboardRepresentationPlayListEntryTransition();

    // Copies of the given transitions and the duration; null when a transition is missing or a
    // copy fails. The caller owns the result.
    static QBMediaPlayerClipboardRepresentationPlayListEntryTransition* Create(Visual* visual, unsigned duration);
    static QBMediaPlayerClipboardRepresentationPlayListEntryTransition* Create(Audible* audible, unsigned duration);
    static QBMediaPlayerClipboardRepresentationPlayListEntryTransition* Create(Visual* visual, Audible* audible,
                                                                              unsigned duration);
    // Rebuilt from a node of this class; null for null, another class or a node that does not read.
    static QBMediaPlayerClipboardRepresentationPlayListEntryTransition* Create(QBMediaPlayerSerializationObject* node);

    // Keys 1026 (visual) and 1027 (audible) when held, 1028 the duration. 1 when not valid or
    // empty, 2 null node, 6 no memory, a transition's own failure, 5 a key not stored; any
    // failure clears the node.
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    // 2 null node or another class (nothing changed); otherwise the held transitions are
    // dropped and read again: 5 for another version, a key that does not rebuild, no duration
    // or neither transition; the duration child's own error when it is not a 32-bit unsigned.
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    bool IsValid() const { return valid_; }
    Visual* GetVisualTransition() const { return visual_.get(); }
    Audible* GetAudibleTransition() const { return audible_.get(); }
    unsigned GetDuration() const { return duration_; }

private:
    std::unique_ptr<Visual> visual_;
    std::unique_ptr<Audible> audible_;
    unsigned duration_ = 0;
    bool valid_ = true;
};
