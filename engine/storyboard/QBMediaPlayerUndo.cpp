/*
 * Keeps a bounded undo history in an ordered map from step number to shared state, with head_ as
 * the cursor. A push writes one number above the cursor and cuts off what lay there, undo and redo
 * move the cursor by one, and trimming removes keys at the low end. The keys therefore stay
 * contiguous and include head_ whenever the map holds anything. Methods that touch the history
 * take the non-recursive lock themselves, so none may call another while holding it.
 */
#include "engine/storyboard/QBMediaPlayerUndo.h"

std::shared_ptr<QBMediaPlayerUndoStatePlayListStateIdentifier>
QBMediaPlayerUndoStatePlayListStateIdentifier::CreateWithPlayListType(int32_t playListType, uint32_t trackIndex,
                                                                     uint32_t entryIndex)
{
    auto id = std::make_shared<QBMediaPlayerUndoStatePlayListStateIdentifier>();
    id->setPlayListType(playListType);
    id->setTrackIndex(trackIndex);
    id->setEntryIndex(entryIndex);
    return id;
}

std::unique_ptr<QBMediaPlayerUndo> QBMediaPlayerUndo::CreateWithMaxDepth(uint32_t depth)
{
    auto undo = std::make_unique<QBMediaPlayerUndo>();
    undo->setMaxDepth(depth);
    return undo;
}

void QBMediaPlayerUndo::trimBehindHead()
{
    // Keys below head - maxDepth; head >= maxDepth guards the unsigned difference.
    if (head_ <= maxDepth_) return;
    // With head 7 and depth 5 the keys below 2 go; 2 to 7 stay, the current state and five undo
    // steps.
    states_.erase(states_.begin(), states_.lower_bound(head_ - maxDepth_));
}

bool QBMediaPlayerUndo::pushState(State state)
{
    std::lock_guard hold(lock_);
    // After two undos from head 4 the cursor is 2, so the new state becomes 3 and the old 3 and 4
    // go.
    head_ = states_.empty() ? 0 : head_ + 1;
    // The redo branch ends here: what lay above the old head goes.
    states_.erase(states_.lower_bound(head_), states_.end());
    states_.emplace(head_, std::move(state));
    trimBehindHead();
    return true;
}

QBMediaPlayerUndo::State QBMediaPlayerUndo::retrieveUndoState()
{
    std::lock_guard hold(lock_);
    if (head_ == 0) return nullptr;
    auto it = states_.find(head_ - 1);
    if (it == states_.end()) return nullptr;
    // Moved after the lookup has succeeded, so a refused undo leaves the cursor on a stored state.
    head_ -= 1;
    return it->second;
}

QBMediaPlayerUndo::State QBMediaPlayerUndo::retrieveRedoState()
{
    std::lock_guard hold(lock_);
    auto it = states_.find(head_ + 1);
    if (it == states_.end()) return nullptr;
    head_ += 1;
    return it->second;
}

QBMediaPlayerUndo::State QBMediaPlayerUndo::currentState() const
{
    std::lock_guard hold(lock_);
    auto it = states_.find(head_);
    return it == states_.end() ? nullptr : it->second;
}

QBMediaPlayerUndo::State QBMediaPlayerUndo::nextRedoState() const
{
    std::lock_guard hold(lock_);
    auto it = states_.find(head_ + 1);
    return it == states_.end() ? nullptr : it->second;
}

void QBMediaPlayerUndo::clear()
{
    std::lock_guard hold(lock_);
    states_.clear();
    head_ = 0;
}

bool QBMediaPlayerUndo::setMaxDepth(uint32_t depth)
{
    if (depth == 0) return false;
    std::lock_guard hold(lock_);
    maxDepth_ = depth;
    // Measured from head, never from the lowest key: the current state must survive.
    trimBehindHead();
    return true;
}

uint32_t QBMediaPlayerUndo::maxDepth() const
{
    std::lock_guard hold(lock_);
    return maxDepth_;
}

bool QBMediaPlayerUndo::canUndo() const
{
    std::lock_guard hold(lock_);
    // The keys have no holes, so the lowest one alone decides.
    return !states_.empty() && states_.begin()->first < head_;
}

bool QBMediaPlayerUndo::canRedo() const
{
    std::lock_guard hold(lock_);
    return !states_.empty() && states_.rbegin()->first > head_;
}
