#pragma once
// One step of the undo history: the object the client wants back (the document keeps a deep
// copy of its storyboard wrapper here) and which storyboard item was open for editing.
// Both are held by shared reference, so a state being restored on one thread survives a push
// or trim on another.

#include <any>
#include <cstdint>
#include <memory>
#include <string>

class QBMediaPlayerUndoStatePlayListStateIdentifier {
public:
    QBMediaPlayerUndoStatePlayListStateIdentifier() = default;
    static std::shared_ptr<QBMediaPlayerUndoStatePlayListStateIdentifier> CreateWithPlayListType(
        int32_t playListType, uint32_t trackIndex, uint32_t entryIndex);

    int setPlayListType(int32_t type) { playListType_ = type; return 1; }
    int setTrackIndex(uint32_t index) { trackIndex_ = index; return 1; }
    int setEntryIndex(uint32_t index) { entryIndex_ = index; return 1; }
    int32_t playListType() const { return playListType_; }
    uint32_t trackIndex() const { return trackIndex_; }
    uint32_t entryIndex() const { return entryIndex_; }

private:
    int32_t playListType_ = 0;  // the editing playlist's type (10 clip, 15 music, ...)
    uint32_t trackIndex_ = 0;
    uint32_t entryIndex_ = 0;
};

class QBMediaPlayerUndoState {
public:
    using Identifier = QBMediaPlayerUndoStatePlayListStateIdentifier;

    QBMediaPlayerUndoState() = default;
    // Either may be null.
    template <class T>
    static std::shared_ptr<QBMediaPlayerUndoState> CreateWithState(std::shared_ptr<T> state,
                                                                   std::shared_ptr<Identifier> identifier)
    {
        auto s = std::make_shared<QBMediaPlayerUndoState>();
        s->setState(std::move(state));
        s->setStateIdentifier(std::move(identifier));
        return s;
    }

    template <class T>
    bool setState(std::shared_ptr<T> state)
    {
        if (state)
            state_ = std::shared_ptr<T>(std::move(state));
        else
            state_.reset();
        return true;
    }
    bool setStateIdentifier(std::shared_ptr<Identifier> identifier)
    {
        identifier_ = std::move(identifier);
        return true;
    }

    // The held object when it is a T; null when nothing or an object of another type is held.
    template <class T>
    std::shared_ptr<T> state() const
    {
        const auto* held = std::any_cast<std::shared_ptr<T>>(&state_);
        return held ? *held : nullptr;
    }
    std::shared_ptr<Identifier> stateIdentifier() const { return identifier_; }
    // False for a state made without an object (the history's starting point).
    bool hasState() const { return state_.has_value(); }
    // The step that led to this state, in the words of the Edit menu ("Split"); empty when
    // unnamed. Set before the state is pushed.
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& name() const { return name_; }

private:
    std::any state_;  // a std::shared_ptr<T>, or empty
    std::shared_ptr<Identifier> identifier_;
    std::string name_;
};
