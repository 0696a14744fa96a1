// The movie source's work, in three parts: the helpers it alone uses (reading the parameter
// dictionaries and the movie's atoms, and the compressed-audio reader over libavformat), the
// class operations (recognition, reels, clip descriptions), and one clip's run (opening and track
// analysis, the paced video and audio steps, thumbnails, and the report of what became of a file
// that stopped being readable). The helpers sit in unnamed namespaces here because they serve
// only this source.

#include "libs/sources/MovieSource.h"

#include "libs/common/FileUtil.h"

#include "libs/sources/CameraFolders.h"

#include "libs/common/AvFormatOpen.h"
#include "platform/FileTimes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "libs/movie/FileReader.h"
#include "libs/movie/QuickTimeReader.h"
#include "libs/movieio/MovieReader64.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/runtime/audioFrame.h"
#include "libs/sources/DisplayOffsets.h"
#include "libs/sources/GrabColour.h"
#include "libs/common/ConversionParameterKeys.h"

using QuorbeamQuickTime64Atom::MediaInformationAtom;
using QuorbeamQuickTime64Atom::SampleTableAtom;

namespace qb::sources {

using namespace qb::runtime;
using namespace qb::transcode;

namespace {

// Readers of the parameter dictionaries (the pipeline's helpers live above this library).
const qb::Value* entry(const qb::Value& d, std::string_view key) { return d.isDictionary() ? d.find(key) : nullptr; }
// A missing key, a `d` that is no dictionary and a value without an integer form all come back as
// nothing, so callers can use value_or or leave a field as it was.
std::optional<std::int64_t> intEntry(const qb::Value& d, std::string_view key) {
    const qb::Value* v = entry(d, key);
    return v ? v->toInt64() : std::nullopt;
}
std::optional<double> realEntry(const qb::Value& d, std::string_view key) {
    const qb::Value* v = entry(d, key);
    return v ? v->toDouble() : std::nullopt;
}
// On means the integer 1. A missing key reads as off, so a caller that must tell missing from off
// asks entry() first, as initParameters does.
bool switchOn(const qb::Value& d, std::string_view key) { return intEntry(d, key) == 1; }

// Packs four characters with the first in the highest byte, the order in which the atom walkers
// below assemble a type: "ctts" becomes 0x63747473. The array reference admits only four-character
// literals, and the uint8_t casts keep a negative char from spreading its sign into the other
// bytes.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// A first sample that fails this often is given up: the streams end rather than wait.
constexpr int kFirstSampleTries = 3;
// Frames sent ahead of a range's first frame, so that the decoder has its references.
constexpr std::int64_t kPreRoll = 59;

bool movieExtension(const std::filesystem::path& p) {
    const std::string ext = upperAscii(p.extension().string());
    return ext == ".MP4" || ext == ".MOV";
}

// With HOME set to /Users/x, "~/a.mov" becomes "/Users/x/a.mov". The "~name/..." form is returned
// untouched, and so is the whole path when HOME is not set.
std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    if (path.size() > 1 && path[1] != '/') return path;
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + path.substr(1) : path;
}

// Formats in the machine's local time zone. localtime_r fills the caller's own struct, so calls on
// different threads do not share a result buffer. The formats used here give at most 11
// characters, well inside the 64.
std::string formatTime(std::int64_t seconds, const char* format) {
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

qb::Array byteArray(const std::uint8_t* bytes, std::uint32_t length) {
    qb::Array a;
    a.reserve(length);
    for (std::uint32_t i = 0; i < length; ++i) a.emplace_back(unsigned(bytes[i]));
    return a;
}

// Turns the truncated quotient of timescale and frame duration into a whole counting rate.
// 30000/1001 divides to 29 and gives 30, 24000/1001 divides to 23 and gives 24, while 25 passes
// through. A quotient of 0, less than one frame a second, is given 30.
std::int64_t timeBaseFor(std::int64_t quotient) {
    switch (quotient) {
    case 0: return 30;
    case 23: return 24;
    case 29: return 30;
    case 59: return 60;
    case 119: return 120;
    case 239: return 240;
    default: return quotient;
    }
}

// Display offset of every video sample from the 'ctts' table; empty when the movie has none.
std::vector<std::int64_t> displayOffsetsOf(const SampleTableAtom& table, std::uint32_t samples) {
    // The table is optional. Callers treat an index beyond the returned vector as offset 0, so an
    // empty result means that decode order and display order are the same.
    const auto found = table.kept.find(fourcc("ctts"));
    if (found == table.kept.end() || !found->second.payload) return {};
    return displayOffsetsFromCtts(found->second.payload.get(), found->second.payloadLength, samples);
}

// A child atom of [begin, end): its body, or nothing. Sizes are checked against the parent.
struct AtomBody {
    // Offsets into the buffer that was searched, with the atom's header left out and `end`
    // exclusive. They stay meaningful as bounds for a further childAtom call on the same buffer.
    std::size_t begin = 0, end = 0;
};
// Walks the siblings in [begin, end) and stops at the first one of the wanted type. `from` is a
// cursor for walking several atoms of one type: the search starts there, and a match moves it past
// the atom found, so the next call goes on to the following one. Without a match the cursor stays
// put. A malformed size ends the search with nothing, even if a good atom might follow.
std::optional<AtomBody> childAtom(const qb::Data& b, std::size_t begin, std::size_t end, std::uint32_t type,
                                  std::size_t* from = nullptr) {
    for (std::size_t at = from ? *from : begin; at + 8 <= end;) {
        std::uint64_t size = std::uint64_t(b[at]) << 24 | std::uint64_t(b[at + 1]) << 16 | std::uint64_t(b[at + 2]) << 8 | b[at + 3];
        std::size_t header = 8;
        // A 32-bit size of 1 announces a 64-bit size after the type, which makes the header 16
        // bytes. A size of 0 means that the atom runs to the end of its parent.
        if (size == 1) {
            if (at + 16 > end) return std::nullopt;
            size = 0;
            for (int k = 0; k < 8; ++k) size = size << 8 | b[at + 8 + k];
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // The loop needs both halves. A size under the header could leave `at` where it is and
        // repeat for good, and one beyond the parent would give a body outside the bytes. As `at`
        // + 8 <= `end` holds here, the subtraction cannot wrap.
        if (size < header || size > end - at) return std::nullopt;
        const std::uint32_t t = std::uint32_t(b[at + 4]) << 24 | std::uint32_t(b[at + 5]) << 16 |
                                std::uint32_t(b[at + 6]) << 8 | b[at + 7];
        if (t == type) {
            if (from) *from = at + std::size_t(size);
            return AtomBody{at + header, at + std::size_t(size)};
        }
        at += std::size_t(size);
    }
    return std::nullopt;
}

// The first video track's first sample description with a codec, whole as the movie stores it
// (its size and format first); empty when there is none.
qb::Data videoSampleDescription(const std::string& path) {
    // A stream would wait on a FIFO for good: only a regular file is opened.
    std::error_code ec;
    if (!qb::isReadableRegularFile(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // Top level: to the movie atom, whose body is read (bounded: sample tables of long movies
    // are large, but not this large).
    constexpr std::uint64_t kMaxMoov = std::uint64_t{256} << 20;
    std::uint64_t at = 0;
    qb::Data moov;
    for (;;) {
        std::uint8_t h[16];
        in.seekg(std::streamoff(at));
        // Running out of file before the movie atom ends the search here, since the read of the
        // next header fails.
        if (!in.read(reinterpret_cast<char*>(h), 8)) return {};
        std::uint64_t size = std::uint64_t(h[0]) << 24 | std::uint64_t(h[1]) << 16 | std::uint64_t(h[2]) << 8 | h[3];
        std::uint64_t header = 8;
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(h + 8), 8)) return {};
            size = 0;
            for (int k = 0; k < 8; ++k) size = size << 8 | h[8 + k];
            header = 16;
        }
        // The offset advances by `size`, so a size smaller than its own header, zero included,
        // must stop the walk or it could stay on the same atom.
        if (size < header) return {};
        if (std::memcmp(h + 4, "moov", 4) == 0) {
            // The limit is applied before the resize, so a size that is merely claimed in the
            // header cannot ask for a huge block of memory.
            if (size - header > kMaxMoov) return {};
            moov.resize(std::size_t(size - header));
            if (!in.read(reinterpret_cast<char*>(moov.data()), std::streamsize(moov.size()))) return {};
            break;
        }
        at += size;
    }
    std::size_t next = 0;
    // `next` carries the position from one track to the following one. A track without a video
    // handler is passed over by the continue below, which relies on the cursor having already
    // moved.
    while (const auto trak = childAtom(moov, 0, moov.size(), fourcc("trak"), &next)) {
        const auto mdia = childAtom(moov, trak->begin, trak->end, fourcc("mdia"));
        const auto hdlr = mdia ? childAtom(moov, mdia->begin, mdia->end, fourcc("hdlr")) : std::nullopt;
        // The handler type sits 8 bytes into the body, after the version and flags and one
        // reserved word. The body must therefore have 12 bytes before the four are compared.
        if (!hdlr || hdlr->end - hdlr->begin < 12 || std::memcmp(&moov[hdlr->begin + 8], "vide", 4) != 0) continue;
        const auto minf = childAtom(moov, mdia->begin, mdia->end, fourcc("minf"));
        const auto stbl = minf ? childAtom(moov, minf->begin, minf->end, fourcc("stbl")) : std::nullopt;
        const auto stsd = stbl ? childAtom(moov, stbl->begin, stbl->end, fourcc("stsd")) : std::nullopt;
        // From here the first video track decides: if its table is absent or too short, the result
        // is empty and later tracks are not tried. The 8 bytes are the version and flags and the
        // entry count. The count is not used, as the entries' own sizes lead from one to the next.
        if (!stsd || stsd->end - stsd->begin < 8) return {};
        for (std::size_t e = stsd->begin + 8; e + 8 <= stsd->end;) {
            const std::size_t size = std::size_t(moov[e]) << 24 | std::size_t(moov[e + 1]) << 16 |
                                     std::size_t(moov[e + 2]) << 8 | moov[e + 3];
            if (size < 8 || size > stsd->end - e) return {};
            // An entry whose four format bytes are all zero names no codec and is stepped over.
            // The copy starts at the entry itself, so its size and format come first in the
            // result.
            if (moov[e + 4] || moov[e + 5] || moov[e + 6] || moov[e + 7])
                return qb::Data(moov.begin() + std::ptrdiff_t(e), moov.begin() + std::ptrdiff_t(e + size));
            e += size;
        }
        return {};
    }
    return {};
}

}  // namespace

namespace {

// A plain file with its streams read; nothing else is opened (see AvFormatOpen.h).
bool openFile(const std::string& path, AVFormatContext** format) {
    *format = qb::openAvFormatFile(path, qb::kQuickTimeDemuxer);
    if (!*format) return false;
    // Opening alone may not settle the streams' parameters. If this step fails the context is
    // closed, which also sets the caller's pointer to null, so a false result leaves nothing to
    // release.
    if (avformat_find_stream_info(*format, nullptr) < 0) {
        avformat_close_input(format);
        return false;
    }
    return true;
}

// The presentation index of a display time, as the decode stage numbers its pictures: a time
// 1 tick short of a frame boundary belongs to the next frame.
std::int64_t presentationIndex(std::int64_t t, std::uint32_t duration) {
    // With a duration of 1001, time 3002 divides to 2 with 1000 left over; that is 1 tick short of
    // 3003, so the index is 3. Time 3001 is 2 ticks short and stays at 2. A zero duration is
    // answered with 0 before the division.
    if (duration == 0) return 0;
    std::int64_t n = t / duration;
    const std::int64_t rest = t % duration;
    if (rest != 0 && std::int64_t(duration) - rest < 2) ++n;
    return n;
}

}  // namespace

// Compressed audio through libavformat, libavcodec and libswresample, as interleaved 16-bit
// samples at the track's rate and channel count, from a first sample on.
struct MovieSource::CompressedAudio {
    // The pointers here are owned and null until open() fills them. open() may give up halfway,
    // and the destructor then frees whatever had been made.
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int channels = 0;
    double rate = 0;
    // A value of -1 means that nothing has been kept since the last seek, and fill() uses it to
    // know that it must still find the target.
    std::int64_t next = -1;           // sample index of pending's first sample
    // The values are interleaved, so the number of samples is the size divided by `channels`.
    std::vector<std::int16_t> pending;  // decoded, not yet sent
    bool ended = false;

    // These release functions accept a pointer to null, so the destructor also serves an object
    // whose open() failed at an early step.
    ~CompressedAudio() {
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    bool open(const std::string& path) {
        if (!openFile(path, &format)) return false;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0) return false;
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        // A decoder is looked up only for codecs that isSourceCodec accepts. Others are turned
        // down even if the linked library could decode them.
        const AVCodec* decoder = qb::isSourceCodec(par->codec_id) ? avcodec_find_decoder(par->codec_id) : nullptr;
        if (!decoder || !(codec = avcodec_alloc_context3(decoder)) || avcodec_parameters_to_context(codec, par) < 0)
            return false;
        // The decoder drops the encoder's priming (the skip the demuxer hands it with the first
        // packet) and moves the frame's time on by it: that needs the packets' time base.
        codec->pkt_timebase = format->streams[stream]->time_base;
        if (avcodec_open2(codec, decoder, nullptr) < 0) return false;
        channels = codec->ch_layout.nb_channels;
        rate = codec->sample_rate;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        // Layout and rate are the same on both sides, so only the sample format changes, to
        // interleaved 16 bits. The output therefore has as many samples as the input, which is
        // what fill() sizes its buffer by.
        if (swr_alloc_set_opts2(&resampler, &codec->ch_layout, AV_SAMPLE_FMT_S16, codec->sample_rate,
                                &codec->ch_layout, codec->sample_fmt, codec->sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler) < 0)
            return false;
        // The allocations above are checked here together. A positive channel count and rate are
        // also a precondition of seek() and fill(), which divide by the one and use the other as
        // the denominator of a time base.
        return channels > 0 && rate > 0 && packet && frame;
    }

    // Positions at sample `start`: decoding begins a few packets before it, so that the first
    // kept sample's frame is overlapped with the one before it as in a decode from the start
    // (a frame decoded without its predecessor is wrong), and what precedes `start` is dropped.
    // At the start this reaches the priming packet before time 0.
    void seek(std::int64_t start) {
        const AVRational base = format->streams[stream]->time_base;
        const AVCodecParameters* par = format->streams[stream]->codecpar;
        // Counted in samples. With 1024-sample frames and no seek preroll of the codec's own, this
        // is 2048, so a start at 48000 seeks to 45952. A codec that states no frame size is
        // treated as having 1024.
        const std::int64_t preroll = 2 * std::int64_t(std::max(par->frame_size, 1024)) + par->seek_preroll;
        const std::int64_t ts = av_rescale_q(start - preroll, AVRational{1, int(rate)}, base);
        av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD);
        // The decoder must forget the frames from before the jump. Flushing also lets it take
        // packets again if it had already been drained.
        avcodec_flush_buffers(codec);
        pending.clear();
        next = -1;
        ended = false;
        target = start;
    }
    // The first sample index wanted, at the track's rate. seek() sets it and fill() drops what
    // comes before it.
    std::int64_t target = 0;

    // Decodes until `count` samples from the target on are pending, or the audio ends.
    void fill(std::int64_t count) {
        // `count` is in samples per channel. Whole decoded frames are added, so `pending` can end
        // up with more than was asked for; the surplus waits for the next call.
        while (!ended && std::int64_t(pending.size() / channels) < count) {
            // Output is taken before input is offered: a packet is read only once the decoder
            // reports that it has nothing more to give, so it has room for that packet.
            int got = avcodec_receive_frame(codec, frame);
            if (got == AVERROR(EAGAIN)) {
                if (av_read_frame(format, packet) < 0) {
                    // The empty packet starts draining. The decoder then hands out the frames it
                    // still holds, and after them reports its end, which sets `ended` below.
                    avcodec_send_packet(codec, nullptr);
                } else {
                    if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
                    av_packet_unref(packet);
                }
                continue;
            }
            // The normal end of the stream and a decoding error both arrive here, and both finish
            // the audio. What is already pending can still be sent.
            if (got < 0) {
                ended = true;
                break;
            }
            const AVRational base = format->streams[stream]->time_base;
            // A frame without a time is taken to start at the target if it is the first, and
            // otherwise to follow what is pending.
            std::int64_t at = frame->pts != AV_NOPTS_VALUE ? av_rescale_q(frame->pts, base, AVRational{1, int(rate)})
                                                           : (next < 0 ? target : next + std::int64_t(pending.size() / channels));
            std::vector<std::int16_t> samples(std::size_t(frame->nb_samples) * channels);
            std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(samples.data())};
            const int made = swr_convert(resampler, out, frame->nb_samples, const_cast<const std::uint8_t**>(frame->extended_data),
                                         frame->nb_samples);
            av_frame_unref(frame);
            if (made <= 0) continue;
            samples.resize(std::size_t(made) * channels);
            // Samples before the target are dropped.
            std::size_t skip = 0;
            // Runs until the first kept block. With the target at 48000, a 1024-sample frame at
            // 46080 ends at 47104 and is dropped whole; the one at 47104 ends at 48128, so 896
            // samples are skipped and 128 kept. Later blocks are appended without a look at their
            // time.
            if (next < 0) {
                if (at + made <= target) continue;
                skip = at < target ? std::size_t(target - at) : 0;
                next = at + std::int64_t(skip);
            }
            pending.insert(pending.end(), samples.begin() + std::ptrdiff_t(skip * channels), samples.end());
        }
    }
};

MovieSource::MovieSource() {
    // The audio counts as ended until initParameters asks for it, so a source used just for its
    // pictures is not kept waiting for sound.
    EOAS_ = true;
    frameTemplate_ = tVFInfo{};
}

MovieSource::~MovieSource() { closeMovie(); }

// --- class operations

std::optional<std::filesystem::path> MovieSource::checkDirectory(const std::filesystem::path& path) const {
    // The name alone decides here; whether the file exists or holds a movie shows only when it is
    // opened.
    if (movieExtension(path)) return path;
    // The caller reads camera folders itself.
    if (isCameraFolderName(path.filename().string())) return std::nullopt;
    // The error_code forms are used throughout, so an unreadable folder or a card pulled out
    // during the walk gives an empty answer and no filesystem exception.
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::filesystem::directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path entry = it->path();
        std::error_code ec2;
        if (it->is_directory(ec2)) {
            // Ordinary subfolders are not searched. A camera folder is looked into one level deep,
            // and there only .MP4 files count, not .MOV. What is returned is the folder that was
            // asked about, not the movie found in it.
            if (!isCameraFolderName(entry.filename().string())) continue;
            std::error_code ec3;
            for (std::filesystem::directory_iterator inner(entry, ec3); !ec3 && inner != end; inner.increment(ec3)) {
                std::error_code ec4;
                if (!inner->is_directory(ec4) && upperAscii(inner->path().extension().string()) == ".MP4") return path;
            }
        } else if (movieExtension(entry)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> MovieSource::reelNameForPath(const std::filesystem::path& path) const {
    return cameraReelName(path);
}

qb::Value MovieSource::descriptionFor(const std::filesystem::path& path) const {
    return mutableDescriptionFor(path, std::nullopt);
}

qb::Value MovieSource::mutableDescriptionFor(const std::filesystem::path& path,
                                             const std::optional<std::string>& reelName) const {
    // The reader opened here is local to this call and does not touch the one in movie_, so a
    // description can be made before or during a run. A failure gives an empty value, which the
    // dictionary readers above treat as holding no keys.
    const std::string expanded = expandTilde(path.string());
    CQuickTimeVideoReader* movie = nullptr;
    if (QTVFileOpen(&movie, expanded.c_str()) != kQTVSuccess || !movie) return {};
    // Closes the reader on each of the returns below, the early ones included.
    struct Closer {
        CQuickTimeVideoReader* m;
        ~Closer() { QTVReadFileClose(m); }
    } closer{movie};

    const bool zorvi = QTVReadIsSupportedZorviSource(movie) != 0;
    std::uint32_t width = 0, height = 0, codec = 0, h = 0, v = 0, audioFlags = 0, audioFormat = 0, channels = 0,
                  bits = 0, audioTracks = 0, frames = 0;
    long scale = 0, duration = 0;
    std::uint16_t depth = 0, matrix = 0;
    double audioRate = 0;
    QBQT_RTimeCodeID tc{};
    const QTVResult info = QTVGetMovieInfo(movie, &width, &height, &scale, &duration, &codec, &h, &v, &depth, &matrix,
                                           &audioRate, &audioFlags, &audioFormat, &channels, &bits, &tc, &audioTracks);
    // The reel name is the caller's to free. It is copied and released before the result is looked
    // at, so the return on failure does not leak it.
    std::string tcReel = tc.reelName ? tc.reelName : "";
    std::free(tc.reelName);
    if (info != kQTVSuccess || QTVGetVideoFrameCount(movie, &frames) != kQTVSuccess) return {};

    char* firmware = nullptr;
    std::uint8_t *cameraID = nullptr, *lens = nullptr;
    std::uint32_t cameraIDLength = 0, firstWord = 0, lensLength = 0, settingsLength = 0, fovLength = 0;
    std::uint32_t* settings = nullptr;
    char* fov = nullptr;
    if (zorvi && QTVReadGetUserDataFields(movie, &firmware, &cameraID, &cameraIDLength, &firstWord, &lens,
                                          &lensLength, &settings, &settingsLength, &fov, &fovLength) != kQTVSuccess)
        return {};
    // Guards the two divisions by `duration` that follow.
    if (duration <= 0 || scale <= 0) return {};

    double rate = double(scale) / double(duration);
    // 60000/1001 is 59.94005..., which is stored as plain 59.94. A true 60 lies above the window
    // and is kept.
    if (rate > 59 && rate <= 59.99) rate = 59.94;
    const std::int64_t timeBase = timeBaseFor(scale / duration);

    qb::Dictionary meta;
    const auto created = qb::platform::fileCreationTime(expanded);
    // Without a creation time the epoch stands in, so the date and time texts are still present,
    // though they then say 1970 or the day before, depending on the time zone.
    const std::int64_t seconds = created ? created->tv_sec : 0;
    meta["STIM"] = formatTime(seconds, "%H:%M:%S");
    meta["SDAT"] = formatTime(seconds, "%Y-%m-%d");
    // A timecode of zero with no flags set counts as absent. The creation time then takes its
    // place, with 00 for the frames.
    if (tc.hours || tc.minutes || tc.seconds || tc.frames || tc.flags) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", tc.hours, tc.minutes, tc.seconds, tc.frames);
        meta["TIMC"] = std::string(text);
    } else {
        meta["TIMC"] = formatTime(seconds, "%H:%M:%S:00");
    }
    meta["TIMB"] = timeBase;
    meta["NSFileCreationDate"] = qb::Date{seconds * 1000000};
    if (tc.flags == 1) meta["TIMD"] = 1;
    // A name handed in wins over the reel stored with the movie's timecode. If there is neither,
    // the key is left out.
    if (reelName) meta["REEL"] = *reelName;
    else if (!tcReel.empty()) meta["REEL"] = tcReel;

    bool sorvane = false;
    int noMatrix = 0;
    if (zorvi) {
        // The first word counts only when the settings really hold four bytes; otherwise it is 0
        // and the two flag bits read below are off.
        const std::uint32_t w = settings && settingsLength >= 4 ? firstWord : 0;
        if (w != 0) meta["ZVST"] = std::int64_t(std::int32_t(w));
        if (cameraID && cameraIDLength > 0) {
            qb::Array words;
            // Only whole big-endian words are taken: 10 bytes give two words and the last two
            // bytes are left out. The cast through int32_t stores a word with its top bit set as a
            // negative number.
            for (std::uint32_t i = 0; i + 4 <= cameraIDLength; i += 4) {
                const std::uint32_t word = std::uint32_t(cameraID[i]) << 24 | std::uint32_t(cameraID[i + 1]) << 16 |
                                           std::uint32_t(cameraID[i + 2]) << 8 | cameraID[i + 3];
                words.emplace_back(std::int64_t(std::int32_t(word)));
            }
            meta["SNID"] = std::move(words);
        }
        if (firmware) meta["FIRM"] = std::string(firmware);
        if (lens && lensLength) meta["LENS"] = byteArray(lens, lensLength);
        if (settings && settingsLength) {
            // The reader pads the last word with zeros: a length that is not a multiple of 4
            // reads nothing past the atom.
            qb::Array words;
            // The length is in bytes and rounds up to words, so 10 bytes give (10 + 3) / 4 = 3
            // entries.
            for (std::uint32_t i = 0; i < (settingsLength + 3) / 4; ++i) words.emplace_back(unsigned(settings[i]));
            meta["SETT"] = std::move(words);
        }
        // The key is four bytes long and ends in a zero byte. The length has to be passed, because
        // a string built from the literal alone would stop after three.
        if (fov && fovLength)
            meta[std::string("FOV\0", 4)] = byteArray(reinterpret_cast<const std::uint8_t*>(fov), fovLength);
        // Bits 30 and 31 of the first word are separate switches: 0x40000000 sets `sorvane` alone,
        // 0x80000000 sets `n` alone.
        sorvane = (w >> 30) & 1;
        const bool n = (w >> 31) & 1;
        // Comparing just six characters makes "VX3.10" match whatever follows it. With bit 31 set,
        // the three versions listed give 2 and other firmware gives 1; with the bit clear the
        // result is 0 for all.
        const std::string firm = firmware ? std::string(firmware).substr(0, 6) : std::string();
        if (firm == "VX3.03" || firm == "VX3.10" || firm == "VX3.11") noMatrix = n ? 2 : 0;
        else noMatrix = n ? 1 : 0;
    }

    qb::Dictionary d;
    // The path is stored as it was given, with its tilde if it had one. loadDescription expands it
    // when reading it back.
    d[kSourceFilePath] = qb::Array{qb::Value(path.string())};
    d[kRDCFrameWidth] = std::int64_t(width);
    d[kRDCFrameHeight] = std::int64_t(height);
    d[kClipSourceFrameRate] = rate;
    d[kClipFrameCount] = std::int64_t(frames);
    d[kSourceClipInterlace] = 0;
    d[kClipFrameDuration] = std::int64_t(duration);
    d[kFileIsValidZorvi] = zorvi ? 1 : 0;
    d[kFileIs601MOV] = matrix == 6 ? 1 : 0;
    d[kSourceIsSorvane] = sorvane;
    d[kSourceHasNoMatrix] = noMatrix;
    d[kClipDataFormat] = std::uint64_t(codec);
    d[kAudioTrackCount] = std::int64_t(audioTracks);
    d[kClipTimescale] = std::int64_t(scale);
    d[kClipMetadata] = std::move(meta);
    return d;
}

// --- one clip

std::unique_ptr<QBMediaSource> MovieSource::copy() const {
    // The copy gets values only: it opens the movie itself when it runs.
    auto c = std::make_unique<MovieSource>();
    c->sourceFileName_ = sourceFileName_;
    // A missing description becomes an empty dictionary, which counts as present, so the copy's
    // analyseTracks does not build one of its own. The frame range and the audio switches are not
    // carried over; initParameters sets those on the copy.
    c->movieDescription_ = movieDescription_.value_or(qb::Value(qb::Dictionary{}));
    c->forceRateChange_ = forceRateChange_;
    c->forcedRate_ = forcedRate_;
    c->metadata_ = metadata_;
    c->hSpacing_ = hSpacing_;
    c->vSpacing_ = vSpacing_;
    c->trackWidth_ = trackWidth_;
    c->destinationFormat_ = destinationFormat_;
    c->videoFourCC_ = videoFourCC_;
    c->videoDuration_ = videoDuration_;
    c->videoRate_ = videoRate_;
    c->framesInMovie_ = framesInMovie_;
    c->frameTemplate_ = frameTemplate_;
    return c;
}

qb::Value MovieSource::descriptionOf(const std::filesystem::path& path, const std::string& reelName) {
    // The first call fixes the description. Later calls return the same one whatever path or reel
    // they name, and do not open the movie again.
    if (!movieDescription_) {
        movieDescription_ = mutableDescriptionFor(path, reelName);
        loadDescription(*movieDescription_);
    }
    return *movieDescription_;
}

qb::Value MovieSource::descriptionOf(const std::filesystem::path& path) const {
    // Although const, this call can fill the cached description and the fields loaded from it, so
    // it should not run beside another use of the same object.
    return const_cast<MovieSource*>(this)->descriptionOf(path, std::string());
}

void MovieSource::loadDescription(const qb::Value& d) {
    // Keys that are absent leave their fields alone, so a partial description can be laid over
    // values already there, and an empty value from a failed read changes nothing.
    if (!d.isDictionary()) return;
    if (const qb::Value* paths = entry(d, kSourceFilePath); paths && paths->array() && !paths->array()->empty())
        if (const std::string* p = paths->array()->front().text()) sourceFileName_ = expandTilde(*p);
    if (const qb::Value* m = entry(d, kClipMetadata); m && m->isDictionary()) metadata_ = *m;
    if (auto v = intEntry(d, kClipFrameCount)) framesInMovie_ = std::uint32_t(*v);
    if (auto v = intEntry(d, kClipFrameDuration)) {
        frameTemplate_.frameDuration = std::uint32_t(*v);
        videoDuration_ = std::uint32_t(*v);
    }
    if (auto v = intEntry(d, kClipTimescale)) frameTemplate_.timeScale = std::uint32_t(*v);
    if (auto v = intEntry(d, kRDCFrameHeight)) frameTemplate_.height = std::uint32_t(*v);
    // This sets the template's track width. trackWidth_ is kept apart, and StartNextDecode writes
    // it into the template with the first frame.
    if (auto v = intEntry(d, kRDCFrameWidth)) {
        frameTemplate_.width = std::uint32_t(*v);
        frameTemplate_.trackWidth = std::uint32_t(*v);
    }
    if (auto v = intEntry(d, kTrackWidth)) trackWidth_ = std::uint32_t(*v);
    if (auto v = intEntry(d, kClipDataFormat)) videoFourCC_ = std::uint32_t(*v);
    if (auto v = realEntry(d, kClipSourceFrameRate)) videoRate_ = *v;
    frameTemplate_.interlaceMode = 0;
}

void MovieSource::SetQuickTimeFileName(const std::filesystem::path& path) {
    const std::string expanded = expandTilde(path.string());
    // The comparison ignores case, so a path that differs only in case keeps the name already
    // stored. An empty path is ignored too.
    if (expanded.empty() || upperAscii(expanded) == upperAscii(sourceFileName_)) return;
    sourceFileName_ = expanded;
}

void MovieSource::initParameters(const qb::Value& p) {
    // The name is cleared first, so parameters without a path make InitializeMovie fail and not
    // reopen the previous clip.
    sourceFileName_.clear();
    if (const qb::Value* paths = entry(p, kSourceFilePath); paths && paths->array() && !paths->array()->empty())
        if (const std::string* s = paths->array()->front().text()) sourceFileName_ = expandTilde(*s);
    if (entry(p, kConvertAudio)) {
        extractingAudio_ = switchOn(p, kConvertAudio);
        EOAS_ = !extractingAudio_;
    }
    // The track count can only switch audio off: 0 clears the switch, while a positive count keeps
    // what kConvertAudio chose. It must therefore come after that key. EOAS_ is set to the
    // opposite both times.
    if (auto n = intEntry(p, kAudioTrackCount)) {
        extractingAudio_ = extractingAudio_ && *n > 0;
        EOAS_ = !extractingAudio_;
    }
    if (auto v = intEntry(p, kAudioTrackBase)) audioTrackNumber_ = std::uint32_t(*v);
    if (entry(p, kRDCSpeedChangeEnable)) forceRateChange_ = switchOn(p, kRDCSpeedChangeEnable);
    if (auto v = intEntry(p, kRDCSpeedChangeRate)) forcedRate_ = std::uint32_t(*v);
    if (auto v = intEntry(p, kEncodeFormat)) destinationFormat_ = std::uint32_t(*v);
    if (auto v = intEntry(p, "VideoTrackWidth")) trackWidth_ = std::uint32_t(*v);
    if (auto v = intEntry(p, "VideoHSpacing")) hSpacing_ = std::uint32_t(*v);
    if (auto v = intEntry(p, "VideoVSpacing")) vSpacing_ = std::uint32_t(*v);
    // Handles widen the range at both ends. In 100 and out 200 with handles of 10 give frames 90
    // to 210, the last included; in 5 with a handle of 10 is held at 0. Without an in point the
    // range stays as it was and the out point is not read.
    if (auto in = intEntry(p, kInPointFrameNumber)) {
        startFrame_ = std::max<std::int64_t>(0, *in - intEntry(p, kInHandleSize).value_or(0));
        lastFrame_ = intEntry(p, kOutPointFrameNumber).value_or(0) + intEntry(p, kOutHandleSize).value_or(0);
        // An out point given as 0 (absent) means the whole movie.
        if (!entry(p, kOutPointFrameNumber)) lastFrame_.reset();
    }
    // Size and timing loaded from an earlier description are dropped here; analyseTracks fills
    // them again from the opened movie.
    frameTemplate_ = tVFInfo{};
    frameTemplate_.metadata = qb::Value();
}

bool MovieSource::analyseTracks() {
    std::uint32_t width = 0, height = 0, codec = 0, h = 0, v = 0, audioTracks = 0, frames = 0;
    long scale = 0, duration = 0;
    std::uint16_t depth = 0, matrix = 0;
    QBQT_RTimeCodeID tc{};
    // If this call fails there is nothing to work with and the result is false. The steps after it
    // are optional: when one fails, its field keeps a default and the run goes on.
    if (QTVGetMovieInfo(movie_, &width, &height, &scale, &duration, &codec, &h, &v, &depth, &matrix, &audioRate_,
                        &audioFlags_, &audioFormat_, &audioChannels_, &audioBitDepth_, &tc,
                        &audioTracks) != kQTVSuccess) {
        std::free(tc.reelName);
        return false;
    }
    std::free(tc.reelName);
    if (QTVGetVideoFrameCount(movie_, &frames) != kQTVSuccess) frames = 0;
    framesInMovie_ = frames;
    // A movie that reports no frame duration borrows the one in its description. If that has none
    // either, the duration is 0 and InitializeMovie sends no video.
    if (duration <= 0 && movieDescription_) duration = long(intEntry(*movieDescription_, kClipFrameDuration).value_or(0));
    videoDuration_ = duration > 0 ? std::uint32_t(duration) : 0;
    frameTemplate_.width = width;
    frameTemplate_.height = height;
    frameTemplate_.timeScale = scale > 0 ? std::uint32_t(scale) : 600;
    frameTemplate_.frameDuration = videoDuration_;
    if (!movieDescription_) {
        movieDescription_ = mutableDescriptionFor(sourceFileName_, std::nullopt);
        if (const qb::Value* m = entry(*movieDescription_, kClipMetadata); m && m->isDictionary()) metadata_ = *m;
    }
    if (videoFourCC_ == 0) videoFourCC_ = codec;

    // The decoder's configuration record and the display offsets come from the movie model.
    imageDescription_.clear();
    QuickTimeReader<SyncFileReader> model;
    if (frames > 0 && model.Open(sourceFileName_.c_str()) == 0) {
        // A configuration record is looked for with these two codecs only. For the others `ext` is
        // 0 and the block below is skipped.
        const std::uint32_t ext = codec == fourcc("mp4v") ? fourcc("esds") : codec == fourcc("avc1") ? fourcc("avcC") : 0;
        unsigned long long size = 0;
        // Asked twice: first with no buffer to learn the size, then with one of that size. The
        // limit of 16 MiB is checked before the memory is taken.
        if (ext && model.MovieAtom().GetImageDescriptionExtension(ext, nullptr, 0, &size) == 0 && size > 0 &&
            size < (1u << 24)) {
            qb::Data bytes(size);
            if (model.MovieAtom().GetImageDescriptionExtension(ext, bytes.data(), size, &size) == 0) {
                bytes.resize(size);
                qb::Dictionary merged;
                merged[kExtraDecodeData] = std::move(bytes);
                // The older entries are copied over the new one, so a decoder record that the
                // metadata already carried wins over the one just read.
                if (const qb::Dictionary* old = metadata_.dictionary())
                    for (const auto& [k, val] : *old) merged[k] = val;
                metadata_ = std::move(merged);
            }
        }
        if (const MediaInformationAtom* info = model.MovieAtom().VideoInformation())
            if (const SampleTableAtom* table = info->SampleTable()) displayOffsets_ = displayOffsetsOf(*table, frames);
        imageDescription_ = videoSampleDescription(sourceFileName_);
        // The media's start is taken off the offsets, so that times count from the first picture
        // shown: with a start of 2002, an offset of 3003 becomes 1001.
        std::uint32_t mediaStart = 0;
        if (!displayOffsets_.empty() && QTVGetVideoMediaStart(movie_, &mediaStart) == kQTVSuccess)
            for (auto& o : displayOffsets_) o -= mediaStart;
    }

    // Audio is read directly only if the movie states its rate, channels and depth and it is not
    // "mp4a". The rest goes through CompressedAudio, and that is opened only when audio was asked
    // for.
    sourceLpcm_ = audioTracks > 0 && audioRate_ > 0 && audioChannels_ > 0 && audioBitDepth_ > 0 &&
                  audioFormat_ != fourcc("mp4a");
    compressed_.reset();
    if (audioTracks > 0 && !sourceLpcm_ && extractingAudio_) {
        auto audio = std::make_unique<CompressedAudio>();
        if (audio->open(sourceFileName_)) {
            // Sent on as 16-bit signed little-endian PCM.
            audioRate_ = audio->rate;
            // From here the audio fields describe the decoded samples, not what the file stores.
            // The pacing in audioStep and the frames sent both depend on that. When opening fails
            // they stay as read, and InitializeMovie then switches the audio off.
            audioChannels_ = std::uint32_t(audio->channels);
            audioBitDepth_ = 16;
            audioFormat_ = fourcc("lpcm");
            audioFlags_ = 4;
            compressed_ = std::move(audio);
        } else {
            runtimeLog("MovieSource: the compressed audio of " + sourceFileName_ + " cannot be decoded");
        }
    }
    return true;
}

bool MovieSource::InitializeMovie() {
    if (movie_) runtimeLog("Initialize with movie already there");
    // A movie that is already open is kept and analysed again. False is returned only when nothing
    // could be opened; openFailure words the reason.
    if (!movie_ && (sourceFileName_.empty() || QTVFileOpen(&movie_, sourceFileName_.c_str()) != kQTVSuccess)) {
        movie_ = nullptr;
        return false;
    }
    if (!analyseTracks()) {
        // Opened but unreadable: the streams end at once.
        framesInMovie_ = 0;
    }
    // Both limits are inclusive: 100 frames give 99, and an out point of 210 is brought down to
    // it.
    lastToSend_ = std::int64_t(framesInMovie_) - 1;
    if (lastFrame_) lastToSend_ = std::min(lastToSend_, *lastFrame_);
    // From here the two differ: lastPicture_ is the last picture to show, lastToSend_ the last
    // sample to send. With a duration of 1001 and last picture 10, sample 12 with offset -2002 is
    // shown at 10010, index 10, so sending goes on to sample 12.
    lastPicture_ = lastToSend_;
    // Samples are in decode order: with B-frames a picture up to the last one may be stored
    // after it (and after the picture it is predicted from), so the samples go on to the last
    // one shown at or before it. The decode stage drops the pictures past it.
    if (lastToSend_ >= 0 && videoDuration_ > 0)
        for (std::int64_t i = lastToSend_ + 1; i < std::int64_t(framesInMovie_) && std::size_t(i) < displayOffsets_.size();
             ++i)
            if (presentationIndex(i * std::int64_t(videoDuration_) + displayOffsets_[std::size_t(i)], videoDuration_) <=
                lastPicture_)
                lastToSend_ = i;
    unreadSamples_ = samplesSent_ = 0;
    firstUnread_ = -1;
    std::error_code sizeError;
    // Kept so that fileFate can tell a file cut short later from a damaged one. If the size cannot
    // be had, 0 is stored, and no later size is smaller than that.
    openedSize_ = std::filesystem::file_size(sourceFileName_, sizeError);
    if (sizeError) openedSize_ = 0;
    // Positioning holds for every movie, with audio or without.
    nextSample_ = startFrame_ > kPreRoll + 1 ? startFrame_ - kPreRoll : 0;
    // With nothing to send, both ends become -1. StartNextDecode then returns null at once and
    // audioStep finds no audio to send.
    if (videoDuration_ == 0 || framesInMovie_ == 0 || nextSample_ > lastToSend_) lastToSend_ = lastPicture_ = -1;
    // The start frame as an audio sample index: frame 100 at 1001/30000 and 48000 Hz gives 160160.
    // Audio starts at the chosen frame itself, not at the earlier samples sent to lead the decoder
    // in.
    inAudioTime_ = frameTemplate_.timeScale
                       ? std::int64_t(double(startFrame_) * videoDuration_ * audioRate_ / frameTemplate_.timeScale)
                       : 0;
    currentAudioTime_ = inAudioTime_;
    currentVideoTime_ = std::int64_t(nextSample_) * videoDuration_;
    firstFrame_ = true;
    // The earlier request for audio is withdrawn if neither reader can supply it. This has to
    // precede setting EOAS_, or the run would wait for sound that does not come.
    if (!sourceLpcm_ && !compressed_) extractingAudio_ = false;
    if (compressed_) compressed_->seek(inAudioTime_);
    EOAS_ = !extractingAudio_;
    return true;
}

std::unique_ptr<videoFrame> MovieSource::StartNextDecode() {
    // Null means that no more video follows. A passed-over sample does not return, so the caller
    // gets the next readable one in its place.
    for (int tries = 0; nextSample_ <= lastToSend_;) {
        std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        const std::int64_t i = nextSample_;
        if (QTVReadVideoSampleAtIndex(movie_, std::int32_t(i), &data, &size) != kQTVSuccess || !data || size == 0) {
            // The buffer is freed here as well, since a read can report success and still give a
            // size of zero.
            std::free(data);
            // A damaged first sample is tried again a few times; a later one is passed over,
            // and counted: the run then ends as a failure, not as a whole clip.
            if (firstFrame_ && ++tries < kFirstSampleTries) continue;
            // The first sample has failed three times. The whole rest of the range is counted as
            // lost, not this one sample.
            if (firstFrame_) {
                noteUnread(i, lastToSend_);
                return nullptr;
            }
            noteUnread(i, i);
            ++nextSample_;
            continue;
        }
        std::vector<std::uint8_t> bytes(data, data + size);
        std::free(data);
        ++nextSample_;
        ++samplesSent_;
        currentVideoTime_ = i * videoDuration_;
        // These fields are stamped once, on the first sample that could be read, because
        // analyseTracks may have added the decoder's record to the metadata. The template carries
        // them on to the later frames.
        if (firstFrame_) {
            frameTemplate_.metadata = metadata_;
            frameTemplate_.hSpacing = hSpacing_;
            frameTemplate_.vSpacing = vSpacing_;
            frameTemplate_.trackWidth = trackWidth_;
            firstFrame_ = false;
        }
        // Frame numbers start at 1 while sample indexes start at 0. The number follows decode
        // order; the display offset set below is what tells the order of showing.
        frameTemplate_.frameNumber = std::uint32_t(i + 1);
        frameTemplate_.frameDuration = videoDuration_;
        auto frame = std::make_unique<videoFrame>(frameTemplate_);
        frame->addFieldNoCopy(std::move(bytes), videoFourCC_);
        frame->setDisplayTime(std::size_t(i) < displayOffsets_.size() ? displayOffsets_[std::size_t(i)] : 0);
        // Progress in thousandths. Samples ahead of the range report 0. With the range 100 to 299,
        // sample 199 gives 99 * 1000 / 199 = 497. A range of one frame is answered with 1000
        // directly, as the division would be by zero.
        std::uint32_t completion = 0;
        if (i >= startFrame_)
            completion = lastToSend_ == startFrame_
                             ? 1000
                             : std::uint32_t((i - startFrame_) * 1000 / (lastToSend_ - startFrame_));
        frame->setCompletion(completion);
        if (i == lastToSend_) runtimeLog("Reached end of video frame " + std::to_string(lastToSend_));
        return frame;
    }
    return nullptr;
}

void MovieSource::audioStep() {
    if (!extractingAudio_ || EOAS_ || !movie_ || frameTemplate_.timeScale == 0) return;
    // Both sides in absolute time: the audio read so far reaches no further than the end of
    // the frame about to be sent.
    const std::int64_t videoEnd = std::int64_t(double(currentVideoTime_ + videoDuration_) * audioRate_ /
                                               frameTemplate_.timeScale);
    // Holds the audio back while it is ahead. At 48000 Hz and 1001/30000, a first block of 24000
    // samples lasts until the frame with index 14, which ends at 24024, and only then is the next
    // one read.
    if (currentAudioTime_ > videoEnd) return;
    if (currentAudioTime_ < inAudioTime_) currentAudioTime_ = inAudioTime_;
    // No audio past the end of the last frame to send.
    const std::int64_t audioEnd =
        std::int64_t(double(lastPicture_ + 1) * videoDuration_ * audioRate_ / frameTemplate_.timeScale);
    // A block is at most half a second, 24000 samples at 48000 Hz, and the last one is cut to the
    // end of the range.
    const std::int64_t n = std::min<std::int64_t>(std::int64_t(audioRate_ * 0.5), audioEnd - currentAudioTime_);
    if (n <= 0) {
        EOAS_ = true;
        return;
    }
    if (compressed_) return compressedAudioStep(n);
    // A read stops at the end of a chunk: the block is filled from as many as it spans.
    const std::size_t bytesPerFrame = std::size_t((audioBitDepth_ + 7) / 8) * audioChannels_;
    std::vector<std::uint8_t> block;
    std::uint32_t count = 0;
    while (count < n) {
        std::uint8_t* data = nullptr;
        std::uint32_t got = 0;
        if (QTVReadAudioFramesAtIndex(movie_, 0, currentAudioTime_ + count, std::uint32_t(n - count), &got, &data) !=
                kQTVSuccess ||
            got == 0 || !data) {
            // A failed or empty read ends the loop but not necessarily the audio: what was
            // gathered before it is still sent. Only a block with nothing in it sets EOAS_.
            std::free(data);
            break;
        }
        block.insert(block.end(), data, data + std::size_t(got) * bytesPerFrame);
        std::free(data);
        count += got;
    }
    if (count == 0) {
        EOAS_ = true;
        return;
    }
    auto frame = std::make_unique<audioFrame>();
    frame->setFrameNumber(std::uint32_t(nextSample_ + 1));
    frame->setSampleRate(audioRate_);
    frame->setDepth(audioBitDepth_);
    frame->setNumberOfChannels(audioChannels_, audioFormat_, audioFlags_);
    frame->setTrackNumber(audioTrackNumber_);
    frame->addSampleBuffer(block, kNoFrameNumber, kAllChannels, std::int32_t(count));
    // Advances by what was read, not by what was wanted, so the next step asks for the rest of a
    // short block.
    currentAudioTime_ += count;
    writeAudio(PipeMessage::make(kPipeFrame, PipePayload(std::move(frame))));
}

void MovieSource::compressedAudioStep(std::int64_t n) {
    CompressedAudio& a = *compressed_;
    a.fill(n);
    // fill() stops early when the audio ends, so the last block can be shorter than `n`. With
    // nothing left the audio is over.
    const std::int64_t count = std::min<std::int64_t>(n, std::int64_t(a.pending.size()) / a.channels);
    if (count <= 0) {
        EOAS_ = true;
        return;
    }
    auto frame = std::make_unique<audioFrame>();
    frame->setFrameNumber(std::uint32_t(nextSample_ + 1));
    frame->setSampleRate(audioRate_);
    frame->setDepth(16);
    frame->setNumberOfChannels(audioChannels_, audioFormat_, audioFlags_);
    frame->setTrackNumber(audioTrackNumber_);
    // Values are counted across channels and are two bytes wide: 24000 stereo samples are 48000
    // values and 96000 bytes. `pending` is trimmed by the same number, and what fill() decoded
    // beyond it stays for the next step.
    const std::size_t values = std::size_t(count) * a.channels;
    frame->addSampleBuffer(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(a.pending.data()),
                                                         values * 2),
                           kNoFrameNumber, kAllChannels, std::int32_t(count));
    a.pending.erase(a.pending.begin(), a.pending.begin() + std::ptrdiff_t(values));
    // The counter is absolute, as the pacing compares it with the video's time.
    currentAudioTime_ += count;
    writeAudio(PipeMessage::make(kPipeFrame, PipePayload(std::move(frame))));
}

std::unique_ptr<videoFrame> MovieSource::firstFrameOf(const std::filesystem::path& path, std::uint32_t format,
                                                     std::uint32_t frameNumber) {
    // An empty path means the file already set. Its description is loaded next because the frame
    // duration and timescale in the template turn the frame number into a time.
    if (!path.empty()) SetQuickTimeFileName(path);
    if (!movieDescription_) descriptionOf(sourceFileName_);
    const AVPixelFormat target = format == k2vuy ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_BGRA;
    AVFormatContext* fmt = nullptr;
    if (!openFile(sourceFileName_, &fmt)) return nullptr;
    std::unique_ptr<videoFrame> out;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecID id = stream >= 0 ? fmt->streams[stream]->codecpar->codec_id : AV_CODEC_ID_NONE;
    const AVCodec* decoder = qb::isSourceCodec(id) ? avcodec_find_decoder(id) : nullptr;
    if (decoder && packet && picture && (codec = avcodec_alloc_context3(decoder)) &&
        avcodec_parameters_to_context(codec, fmt->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0) {
        const AVRational base = fmt->streams[stream]->time_base;
        const std::int64_t duration = frameTemplate_.frameDuration ? frameTemplate_.frameDuration : 1;
        const std::int64_t scale = frameTemplate_.timeScale ? frameTemplate_.timeScale : 600;
        // Frame 10 at 1001/30000 becomes tick 10010 in a time base of 1/30000. The stream's own
        // start is added because the decoded pictures' times include it.
        const std::int64_t wanted = av_rescale_q(std::int64_t(frameNumber) * duration, AVRational{1, int(scale)}, base) +
                                    (fmt->streams[stream]->start_time != AV_NOPTS_VALUE ? fmt->streams[stream]->start_time : 0);
        // Goes to a key picture at or before the time; the loop below decodes forward from there.
        av_seek_frame(fmt, stream, wanted, AVSEEK_FLAG_BACKWARD);
        bool found = false, draining = false;
        AVFrame* last = av_frame_alloc();
        while (!found) {
            const int got = avcodec_receive_frame(codec, picture);
            if (got == 0) {
                // `last` keeps the newest picture. It must be released before the move, which
                // overwrites it without freeing, and the move leaves `picture` blank for the next
                // receive.
                av_frame_unref(last);
                av_frame_move_ref(last, picture);
                // The picture showing at the time: the last one that starts at or before it.
                if (last->pts != AV_NOPTS_VALUE && last->pts >= wanted) found = true;
                continue;
            }
            if (got == AVERROR(EAGAIN) && !draining) {
                if (av_read_frame(fmt, packet) < 0) {
                    avcodec_send_packet(codec, nullptr);
                    draining = true;
                } else {
                    if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
                    av_packet_unref(packet);
                }
                continue;
            }
            break;  // the end: the last picture stands for a time beyond the movie
        }
        // If no picture was decoded, `last` is still blank with a width of 0, and the result stays
        // null.
        if (last->width > 0 && last->height > 0) {
            tVFInfo info;
            // The frame's timing is fixed at 24000/1001 whatever the movie's is, so callers should
            // not read the movie's rate from it.
            info.timeScale = 24000;
            info.frameDuration = 1001;
            info.width = std::uint32_t(last->width);
            info.height = std::uint32_t(last->height);
            info.trackWidth = info.width;
            out = std::make_unique<videoFrame>(info);
            const FourCC fourCC = target == AV_PIX_FMT_BGRA ? kBGRA : k2vuy;
            std::vector<std::uint8_t> pixels(out->bufferSizeFor(fourCC));
            SwsContext* sws = sws_getContext(last->width, last->height, AVPixelFormat(last->format), last->width,
                                             last->height, target, SWS_POINT, nullptr, nullptr, nullptr);
            setGrabColour(sws, *last, target == AV_PIX_FMT_BGRA);
            std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
            int dstStride[4] = {int(out->rowSize()), 0, 0, 0};
            // The picture is kept only if all its lines were converted; otherwise the frame is
            // dropped and null is returned.
            if (sws && sws_scale(sws, last->data, last->linesize, 0, last->height, dst, dstStride) == last->height)
                out->addFieldNoCopy(std::move(pixels), fourCC);
            else
                out.reset();
            sws_freeContext(sws);
        }
        av_frame_free(&last);
    }
    // Reached whether or not the decoder opened; the release functions accept what is still null.
    avcodec_free_context(&codec);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avformat_close_input(&fmt);
    return out;
}

std::optional<RgbaImage> MovieSource::thumbnailForFrame(std::uint32_t n) {
    const std::unique_ptr<videoFrame> frame = firstFrameOf({}, kBGRA, n + 1);
    return frame ? frame->thumbnail() : std::nullopt;
}

void MovieSource::noteUnread(std::int64_t first, std::int64_t last) {
    // Samples before the range only lead the decoder in; those of the range are what is lost.
    first = std::max(first, startFrame_);
    if (last < first) return;
    unreadSamples_ += last - first + 1;
    if (firstUnread_ < 0) firstUnread_ = first;
}

namespace {

std::string clockText(double seconds) {
    // Fractions are cut off: 3725.9 seconds reads "1:02:05" and 65 seconds "1:05".
    const auto whole = std::int64_t(seconds);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    return text;
}

// What became of the file since it was opened, as the user would put it.
std::string fileFate(const std::string& path, std::uintmax_t openedSize) {
    // The order matters: a missing file is named first, then one smaller than when it was opened.
    // Damage is what remains, also when the size cannot be read.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return "its file is no longer there (was its card or disk taken away?)";
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size < openedSize) return "its file was cut short while it was being read";
    return "the file is damaged there";
}

}  // namespace

std::string MovieSource::openFailure() const {
    const std::string name = std::filesystem::path(sourceFileName_).filename().string();
    std::error_code ec;
    if (sourceFileName_.empty()) return "the clip names no file";
    if (!std::filesystem::exists(sourceFileName_, ec))
        return name + " could not be opened: it is no longer there (was its card or disk taken away?)";
    return name + " could not be opened as a movie: it is damaged or cut short";
}

std::optional<std::string> MovieSource::unreadFrames() const {
    const std::string name = std::filesystem::path(sourceFileName_).filename().string();
    // Nothing lost and something sent means a whole clip, and there is no message. Nothing lost
    // and nothing sent means that the range was empty.
    if (unreadSamples_ == 0) {
        if (samplesSent_ > 0) return std::nullopt;
        return name + " holds no frames that could be read in the chosen range";
    }
    // The range is counted in pictures, but the samples counted as lost may run past the last
    // picture because of decode order. The count is therefore capped, so that the text does not
    // report more frames lost than the range has.
    const std::int64_t range = lastPicture_ >= startFrame_ ? lastPicture_ - startFrame_ + 1 : unreadSamples_;
    const std::int64_t lost = std::min(unreadSamples_, std::max<std::int64_t>(range, 1));
    const double rate = videoDuration_ ? double(frameTemplate_.timeScale) / videoDuration_ : 0;
    std::string text = std::to_string(lost) + " of the " + std::to_string(range) + " frames of " + name +
                       " could not be read";
    // Frame 300 at 30000/1001 is 10.01 seconds, written "0:10". Without a known rate the time is
    // left out.
    if (rate > 0) text += ", from " + clockText(double(firstUnread_) / rate) + " on";
    return text + ": " + fileFate(sourceFileName_, openedSize_);
}

void MovieSource::closeMovie() {
    // Can be called repeatedly: releaseReading closes the movie and the destructor comes here
    // again, which the null pointer makes harmless.
    if (movie_) QTVReadFileClose(movie_);
    movie_ = nullptr;
}

void MovieSource::releaseReading() {
    // Lets go of both readers of the file. The file name, the counters and the opened size stay,
    // so unreadFrames can still report afterwards.
    closeMovie();
    compressed_.reset();
    runtimeLog("Exit MovieSource");
}

}  // namespace qb::sources
