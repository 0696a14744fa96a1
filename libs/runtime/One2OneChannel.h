#pragma once
// Unbuffered one-to-one rendezvous channels. A write and a read meet; the written object
// changes owner: the writer's std::unique_ptr is emptied and the reader receives the object.
// Nothing is copied on the way. A channel is seen through its reading end (ChanInEnd) and its
// writing end (ChanOutEnd), so that a stage given ends can only read its inputs and write its
// outputs.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "libs/runtime/CSPProc.h"

namespace qb::runtime {

// The typeless part of a channel: its lock and the process that waits on it. States: empty;
// writer waiting (process = writer, data = the writer's variable); reader waiting (process =
// reader, data = the reader's slot); reader enabled by an ALT (process = reader, data null).
class ChannelCore {
public:
    ChannelCore() = default;
    ChannelCore(const ChannelCore&) = delete;
    ChannelCore& operator=(const ChannelCore&) = delete;

    // ALT steps. enableChannel answers true (lock released) when a writer waits; otherwise
    // it enables the channel for the process and answers false keeping the channel locked
    // until unlockChannel.
    bool enableChannel(CSPProc& alting);
    // True when a writer waits (it stays registered); otherwise clears the enabling.
    bool disableChannel();
    void unlockChannel();

protected:
    // Moves the object from *src into *dst (both are std::unique_ptr of the channel's type).
    using Mover = void (*)(void* dst, void* src);
    void writeRaw(void* variable, CSPProc& writer, Mover move);
    void readRaw(void* slot, CSPProc& reader, Mover move);

private:
    // Takes the process out of the channel if it is still registered; false when its
    // partner completed the rendezvous first.
    bool withdraw(CSPProc& process);

    std::mutex mutex_;
    CSPProc* waiting_ = nullptr;
    void* data_ = nullptr;
};

template <class T>
class One2OneChannel;

template <class T>
class ChanInEnd {
public:
    ChanInEnd() = default;
    explicit ChanInEnd(One2OneChannel<T>* channel) : channel_(channel) {}
    std::unique_ptr<T> read(CSPProc& reader) const { return channel_->read(reader); }
    std::unique_ptr<T> readAndCreate(CSPProc& reader) const { return channel_->read(reader); }
    bool enableChannel(CSPProc& alting) const { return channel_->enableChannel(alting); }
    bool disableChannel() const { return channel_->disableChannel(); }
    ChannelCore* core() const { return channel_; }
    explicit operator bool() const { return channel_ != nullptr; }
    friend bool operator==(const ChanInEnd&, const ChanInEnd&) = default;

private:
    One2OneChannel<T>* channel_ = nullptr;
};

template <class T>
class ChanOutEnd {
public:
    ChanOutEnd() = default;
    explicit ChanOutEnd(One2OneChannel<T>* channel) : channel_(channel) {}
    // Blocks until a reader has taken the object; `object` is empty afterwards.
    void write(std::unique_ptr<T>& object, CSPProc& writer) const { channel_->write(object, writer); }
    void write(std::unique_ptr<T>&& object, CSPProc& writer) const { channel_->write(object, writer); }
    ChannelCore* core() const { return channel_; }
    explicit operator bool() const { return channel_ != nullptr; }
    friend bool operator==(const ChanOutEnd&, const ChanOutEnd&) = default;

private:
    One2OneChannel<T>* channel_ = nullptr;
};

template <class T>
class One2OneChannel : public ChannelCore {
public:
    ChanInEnd<T> reader() { return ChanInEnd<T>(this); }
    ChanOutEnd<T> writer() { return ChanOutEnd<T>(this); }

    void write(std::unique_ptr<T>& object, CSPProc& writer) { writeRaw(&object, writer, &move); }
    std::unique_ptr<T> read(CSPProc& reader) {
        std::unique_ptr<T> slot;
        readRaw(&slot, reader, &move);
        return slot;
    }

private:
    static void move(void* dst, void* src) {
        *static_cast<std::unique_ptr<T>*>(dst) = std::move(*static_cast<std::unique_ptr<T>*>(src));
    }
};

// A worker's pair of channels as its router sees them: the reader is the worker's output, the
// writer the worker's input.
template <class T>
struct ChannelBundle {
    ChanInEnd<T> reader;
    ChanOutEnd<T> writer;

    // "{ read: <address> write: <address>}", for logs.
    std::string description() const {
        char text[64];
        std::snprintf(text, sizeof text, "{ read: %08llx write: %08llx}",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(reader.core())),
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(writer.core())));
        return text;
    }
};

}  // namespace qb::runtime
