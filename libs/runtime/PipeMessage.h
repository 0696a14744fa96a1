#pragma once
// The message every pipe channel carries: a tag, one payload and the loads that the routers
// on its way recorded. A message belongs to whoever last read it from a channel.

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "libs/runtime/One2OneChannel.h"

namespace qb::runtime {

using PipeMessageTag = std::uint32_t;
inline constexpr PipeMessageTag kPipeInit = 0;           // payload: the parameters
inline constexpr PipeMessageTag kPipeFrame = 1;          // payload: a frame; on a command channel: start
inline constexpr PipeMessageTag kPipeEnd = 2;            // end of pipe (payload: a result); command: stop
inline constexpr PipeMessageTag kPipeEndVideo = 3;
inline constexpr PipeMessageTag kPipeEndAudio = 4;
inline constexpr PipeMessageTag kPipeInitDone = 8;       // worker to router only
inline constexpr PipeMessageTag kPipeSubtaskEnded = 10;  // worker to router only

// An object of any type (a frame, a parameter dictionary, a result), shared by the messages
// that carry it: a copied message and the init messages a router fans out hold the same one.
class PipePayload {
public:
    PipePayload() = default;
    PipePayload(std::nullptr_t) {}
    template <class T>
    PipePayload(std::shared_ptr<T> object) : object_(std::move(object)), type_(object_ ? &typeid(T) : nullptr) {}
    template <class T>
    PipePayload(std::unique_ptr<T> object) : PipePayload(std::shared_ptr<T>(std::move(object))) {}

    template <class T>
    static PipePayload make(T value) {
        return PipePayload(std::make_shared<T>(std::move(value)));
    }

    // The object when it is a T, else null.
    template <class T>
    T* get() const {
        return is<T>() ? static_cast<T*>(object_.get()) : nullptr;
    }
    template <class T>
    std::shared_ptr<T> share() const {
        return is<T>() ? std::static_pointer_cast<T>(object_) : nullptr;
    }
    template <class T>
    bool is() const {
        return type_ && *type_ == typeid(T);
    }
    bool sameObject(const PipePayload& other) const { return object_ == other.object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    std::shared_ptr<void> object_;
    const std::type_info* type_ = nullptr;
};

class PipeMessage {
public:
    PipeMessage(PipePayload payload, PipeMessageTag tag) : tag_(tag), payload_(std::move(payload)) {
        systemLoad_.reserve(8);
    }
    // A copy: the same tag and payload object, its own list of the same loads.
    PipeMessage(const PipeMessage& other) = default;
    PipeMessage& operator=(const PipeMessage&) = delete;

    static std::unique_ptr<PipeMessage> make(PipeMessageTag tag, PipePayload payload = {}) {
        return std::make_unique<PipeMessage>(std::move(payload), tag);
    }

    PipeMessageTag messageTag() const { return tag_; }
    const PipePayload& payload() const { return payload_; }
    PipePayload takePayload() { return std::move(payload_); }
    const std::vector<int>& pipeLoad() const { return systemLoad_; }
    void addStageLoad(int load) { systemLoad_.push_back(load); }

private:
    PipeMessageTag tag_;
    PipePayload payload_;
    std::vector<int> systemLoad_;
};

using PipeChannel = One2OneChannel<PipeMessage>;
using PipeIn = ChanInEnd<PipeMessage>;
using PipeOut = ChanOutEnd<PipeMessage>;
using PipeBundle = ChannelBundle<PipeMessage>;
using PipeMessagePtr = std::unique_ptr<PipeMessage>;

}  // namespace qb::runtime
