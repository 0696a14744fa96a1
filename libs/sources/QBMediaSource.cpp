/*
 * Supplies the neutral answers of a media source and the message loop that drives a concrete
 * source through one run. setParameters stores the channels and parameters that Run then uses, so
 * it comes first. Run takes commands, calls the virtual steps of the subclass for opening, audio
 * and video, and writes what they give to the outputs. The running_ flag carries a stop through
 * its phases, while the end-of-stream state ends only the frame loop.
 */
#include "libs/sources/QBMediaSource.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "libs/common/ValueJson.h"
#include "libs/common/ConversionParameterKeys.h"

namespace qb::sources {

using namespace qb::runtime;

qb::Value QBMediaSource::mutableDescriptionFor(const std::filesystem::path&, const std::optional<std::string>&) const {
    return qb::Dictionary{};
}

qb::Value QBMediaSource::mutableDescriptionForList(const std::vector<std::filesystem::path>&,
                                                   const std::optional<std::string>&) const {
    return qb::Dictionary{};
}

std::unique_ptr<videoFrame> QBMediaSource::firstFrameOf(const std::filesystem::path&, std::uint32_t, std::uint32_t) {
    return nullptr;
}

// The status callback is never called here, so a caller gets no progress before the false.
bool QBMediaSource::OpenQuickTimeFile(const std::filesystem::path&, const std::function<bool(float)>&) { return false; }

bool QBMediaSource::OpenQuickTimeFileFromList(const std::vector<std::filesystem::path>&,
                                              const std::function<bool(float)>&) {
    return false;
}

// The output pointers and the error text are left untouched, so false comes without a reason.
bool QBMediaSource::processURLs(const qb::Value&, qb::Value*, qb::Value*, std::string*) { return false; }

std::string QBMediaSource::description() const {
    auto address = [](const ChannelCore* p) {
        char text[32];
        // The cast keeps the low 32 bits, so on a 64-bit platform this tells channels apart in a
        // log but is not the full address.
        std::snprintf(text, sizeof text, "%08x", unsigned(reinterpret_cast<std::uintptr_t>(p)));
        return std::string(text);
    };
    const std::array<std::pair<std::string, std::string>, 6> fields{{
        {"commandChannel(inChan)", address(commandChannel_.core())},
        {"videoOut(outChan)", address(videoOut_.core())},
        {"audioOut(outChan)", address(audioOut_.core())},
        {"running", std::to_string(int(running_))},
        {"EOS", std::to_string(int(EOS_))},
        {"parameters", parameters_.isNull() ? std::string("(NULL)") : qb::valueToJson(parameters_, false).value_or("(unprintable)")},
    }};
    // The longest label sets the column: "commandChannel(inChan)" has 22 characters, so "EOS" gets
    // 19 spaces before it.
    std::size_t width = 0;
    for (const auto& f : fields) width = std::max(width, f.first.size());
    std::string text = "{\n";
    for (const auto& [label, value] : fields)
        text += "\t " + std::string(width - label.size(), ' ') + label + ": " + value + "\n";
    return text;
}

void QBMediaSource::setParameters(const qb::Value& parameters, PipeIn commandIn, PipeOut videoOut, PipeOut audioOut) {
    commandChannel_ = commandIn;
    videoOut_ = videoOut;
    audioOut_ = audioOut;
    // Anything but a dictionary becomes an empty one, so the merge in Run always has a dictionary
    // to write into.
    parameters_ = parameters.isDictionary() ? parameters : qb::Value(qb::Dictionary{});
    running_ = true;
}

void QBMediaSource::writeAudio(std::unique_ptr<PipeMessage> message) {
    // Without an audio output the message is dropped here, so Run need not test for one; videoOut_
    // has no such test.
    if (audioOut_) audioOut_.write(message, *this);
}

void QBMediaSource::Run() {
    qb::Value videoInit;  // the dictionary of the last tag 0
    bool haveInit = false;
    bool started = false;
    // 1. Commands until the start or the stop.
    while (running_ && !started) {
        PipeMessagePtr command = commandChannel_.read(*this);
        switch (command->messageTag()) {
        case kPipeInit: {
            qb::Value copy = qb::Dictionary{};
            if (const qb::Value* d = command->payload().get<qb::Value>(); d && d->isDictionary()) copy = *d;
            if (!parameters_.isDictionary()) parameters_ = qb::Dictionary{};
            // Later values win key by key: {a: 1, b: 2} merged with {b: 3} gives {a: 1, b: 3}.
            // initParameters sees the merged set again after every tag 0, so an override must bear
            // repeated calls.
            for (const auto& [key, value] : *copy.dictionary()) (*parameters_.dictionary())[key] = value;
            initParameters(parameters_);
            // Must come before the move below, which gives the dictionary away.
            videoInit = copy;
            haveInit = true;
            writeAudio(PipeMessage::make(kPipeInit, PipePayload::make(std::move(copy))));
            break;
        }
        case kPipeFrame:
            started = true;
            break;
        case kPipeEnd:
            running_ = false;
            break;
        default:
            break;
        }
    }
    if (started) {
        // 2. Start, on this thread.
        if (InitializeMovie()) {
            // 3. Video init.
            if (!haveInit) videoInit = qb::Dictionary{};
            if (const qb::Data description = imageDescription(); !description.empty())
                (*videoInit.dictionary())[qb::transcode::kImageDescription] = description;
            videoOut_.write(PipeMessage::make(kPipeInit, PipePayload::make(std::move(videoInit))), *this);
            // 4. Frames.
            const std::array<ChannelCore*, 1> commands{commandChannel_.core()};
            while (running_ && !streamsEnded()) {
                // 0 is the index of the command channel in the array; reading only then keeps the
                // loop from blocking between frames.
                if (ALT(commands, 0.001) == 0) {
                    PipeMessagePtr command = commandChannel_.read(*this);
                    if (command->messageTag() == kPipeEnd) {
                        running_ = false;
                        endStreams();
                    }
                }
                // Audio goes before the picture of the same iteration, and still gets its turn in
                // the iteration where the video runs out.
                audioStep();
                if (std::unique_ptr<videoFrame> frame = StartNextDecode())
                    videoOut_.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(frame))), *this);
                else
                    endStreams();
            }
            // A clip cut short or damaged must not end as though it were whole.
            if (running_)
                if (const auto why = unreadFrames()) {
                    // Set before the report, so that a listener asking sourceSeemsOK already gets
                    // false.
                    markDamagedOrOffLine();
                    reportFailure(*why);
                }
            // 5. Ends of the streams.
            videoOut_.write(PipeMessage::make(kPipeEndVideo), *this);
            // Both end tags also go out when a stop ended the frame loop, but not when the clip
            // failed to open.
            writeAudio(PipeMessage::make(kPipeEndAudio));
        } else {
            markDamagedOrOffLine();
            reportFailure(openFailure());
        }
        // 6. Wait for the stop.
        while (running_) {
            // This read blocks; a stop already taken in the frame loop has cleared running_, so no
            // second one is awaited.
            PipeMessagePtr command = commandChannel_.read(*this);
            if (command->messageTag() == kPipeEnd) running_ = false;
        }
    }
    // 7. End of pipe.
    if (endAudioFirst()) writeAudio(PipeMessage::make(kPipeEnd));
    videoOut_.write(PipeMessage::make(kPipeEnd), *this);
    if (!endAudioFirst()) writeAudio(PipeMessage::make(kPipeEnd));
    // Reached on every path, even when a stop came before InitializeMovie, so an override must
    // cope with nothing opened.
    releaseReading();
}

}  // namespace qb::sources
