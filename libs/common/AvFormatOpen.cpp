/*
 * Decides whether a path may be read as a local file and opens it with libavformat under limits.
 * The name and file checks come before a context is allocated; the interrupt callback and
 * whitelists are set before the open, which already reads. The library polls the budget through
 * that callback, and a latched flag tells the owner later that the budget ran out.
 */
#include "libs/common/AvFormatOpen.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <mutex>

#include "libs/common/FileUtil.h"

namespace qb {

bool namesAProtocol(const std::string& path) {
    // Needs its own test: the scan below would stop at the comma, find no colon and take the name
    // for a file.
    if (path.compare(0, 8, "subfile,") == 0) return true;
    const std::size_t n = path.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    if (n == std::string::npos || path[n] != ':') return false;
    // A drive letter ("C:\clips", "C:/clips") is a file name.
    const bool drive = n == 1 && path.size() > 2 && (path[2] == '\\' || path[2] == '/');
    return !drive;
}

namespace {

// The decoders that may be opened while a forced open probes the streams.
constexpr char kSourceDecoders[] = "h264,mpeg2video,mjpeg,jpeg2000,aac";

}  // namespace

AvReadBudget::AvReadBudget(std::function<bool()> cancelled, Clock::duration time)
    : cancelled_(std::move(cancelled)), time_(time) {
    restart();
}

void AvReadBudget::restart() {
    deadline_ = time_ > Clock::duration::zero() ? Clock::now() + time_ : Clock::time_point::max();
}

bool AvReadBudget::exhausted() const {
    const bool over = (cancelled_ && cancelled_()) || Clock::now() >= deadline_;
    // Stays set once raised; restart() renews the deadline but does not clear it.
    if (over) tripped_ = true;
    return over;
}

// A nonzero answer makes libavformat abort the read in progress.
int AvReadBudget::interrupt(void* opaque) {
    return opaque && static_cast<const AvReadBudget*>(opaque)->exhausted() ? 1 : 0;
}

bool isSourceCodec(int avCodecId) {
    switch (AVCodecID(avCodecId)) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_JPEG2000:
    case AV_CODEC_ID_AAC:
        return true;
    default:
        return false;
    }
}

AVFormatContext* openAvFormatFile(const std::string& path) { return openAvFormatFile(path, nullptr, nullptr); }

AVFormatContext* openAvFormatFile(const std::string& path, const char* demuxer, AvReadBudget* budget) {
    if (path.empty() || namesAProtocol(path)) return nullptr;
    // A FIFO or a device named like a movie would hang or feed the library without end.
    std::error_code ec;
    if (!isReadableRegularFile(path, ec)) return nullptr;
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const AVInputFormat* format = demuxer ? av_find_input_format(demuxer) : nullptr;
    if (demuxer && !format) return nullptr;
    AVFormatContext* context = avformat_alloc_context();
    if (!context) return nullptr;
    if (budget) context->interrupt_callback = AVIOInterruptCB{&AvReadBudget::interrupt, budget};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    if (format) {
        av_dict_set(&options, "format_whitelist", format->name, 0);
        av_dict_set(&options, "codec_whitelist", kSourceDecoders, 0);
    }
    // With the protocol spelled out, the library takes the rest as the path.
    const std::string url = "file:" + path;
    // On failure the library frees the context.
    const int opened = avformat_open_input(&context, url.c_str(), format, &options);
    // The open leaves unused options in the dictionary, so it is freed on success and failure
    // alike.
    av_dict_free(&options);
    return opened == 0 ? context : nullptr;
}

}  // namespace qb
