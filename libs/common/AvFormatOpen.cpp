#include "libs/common/AvFormatOpen.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <mutex>

namespace qb {

bool namesAProtocol(const std::string& path) {
    if (path.compare(0, 8, "subfile,") == 0) return true;
    const std::size_t n = path.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    if (n == std::string::npos || path[n] != ':') return false;
    // A drive letter ("C:\clips", "C:/clips") is a file name.
    const bool drive = n == 1 && path.size() > 2 && (path[2] == '\\' || path[2] == '/');
    return !drive;
}

AVFormatContext* openAvFormatFile(const std::string& path) {
    if (path.empty() || namesAProtocol(path)) return nullptr;
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    return opened == 0 ? context : nullptr;
}

}  // namespace qb
