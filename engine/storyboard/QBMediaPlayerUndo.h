#pragma once
// The undo history of a project: numbered states, `head` naming the current one. A push after
// undos replaces the state above `head` and ends the redo branch there; states more than
// `maxDepth` steps behind `head` are dropped. Nothing is ever renumbered. Every operation is
// serialized by one lock; retrieved states are shared, so a later push cannot free them.

#include "engine/storyboard/QBMediaPlayerUndoState.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class QBMediaPlayerUndo {
public:
    using State = std::shared_ptr<QBMediaPlayerUndoState>;

    QBMediaPlayerUndo() = default;
    // A history of the given depth; a depth of 0 is refused and the default 5 kept.
    static std::unique_ptr<QBMediaPlayerUndo> CreateWithMaxDepth(uint32_t depth);

    // Stores the state (null allowed) as the new current one. Always true.
    bool pushState(State state);
    // One step back or forward; null at either end, `head` then unchanged. A held null state is
    // also returned as null: test canUndo/canRedo to tell the two apart.
    State retrieveUndoState();
    State retrieveRedoState();
    // Looked at without a step: the current state (the one an undo leaves), and the state a
    // redo would bring back; null where there is none.
    State currentState() const;
    State nextRedoState() const;
    // Drops every state; the depth stays.
    void clear();
    // False for 0. A smaller depth drops the states now more than `depth` steps behind `head`;
    // the current state and the redo branch stay.
    bool setMaxDepth(uint32_t depth);
    uint32_t maxDepth() const;
    bool canUndo() const;
    bool canRedo() const;

private:
    void trimBehindHead();  // with the lock held

    mutable std::mutex lock_;
    std::map<uint64_t, State> states_;
    uint64_t head_ = 0;
    uint32_t maxDepth_ = 5;
};
