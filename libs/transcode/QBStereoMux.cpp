/*
 * Joins pairs of encoded samples, one from each eye, into single two-channel samples. Run reads
 * both inputs in step and acts on the left message's tag; a pair of frames goes to join, which has
 * StereoMux splice the bytes and wraps the result in a new frame. StereoMux works on the samples'
 * tagged segments: it finds where each channel chunk begins and inserts a channel count and number
 * there. The identifier kept from the first pair is stamped on later ones until close frees it.
 * When one eye is shorter, the surplus frames of the other are read and dropped, so both reach
 * their end of video together.
 */
#include "libs/transcode/QBStereoMux.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libs/runtime/videoFrame.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace {

// Packed with the first letter in the lowest byte, the form MetaDataFindInSample is given.
constexpr uint32_t kGUID = uint32_t('G') | uint32_t('U') << 8 | uint32_t('I') << 16 | uint32_t('D') << 24;

// Reads a big-endian tag as signed 16 bits, so FF A3 gives -93. The sign matters to findSplit,
// which compares absolute values.
int tagAt(const unsigned char* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// Offsets of -1 mean not found, and a number of -1 means the sample names no channel.
struct Split {
    int64_t split = -1;    // offset of the channel chunk's segment
    int64_t channel = -1;  // offset of the FF A3 segment
    int number = -1;
    bool stereo = false;
};

// From 12 bytes before the identifier back, in 4-byte steps, never into the first 32 bytes.
Split findSplit(const unsigned char* s, int64_t guidOffset) {
    Split r;
    // Rounded down to a 4-byte step: an identifier at 101 starts the search at 88. One too near
    // the start gives an offset below 32, the loop is skipped and split stays -1.
    int64_t at = guidOffset - 12;
    at -= at % 4;
    // The absolute value lets a tag match in either sign: 22 80 matches directly, and DD 80 is
    // -0x2280 and matches too.
    for (; at >= 32; at -= 4)
        if (((std::abs(tagAt(s + at)) >> 8) & 0xFF) == 0x22) {
            r.split = at;
            break;
        }
    if (r.split < 0) return r;
    // Searches back from the split for the nearest channel segment. A channel count right before
    // it marks a sample that already holds several channels; reading at c - 4 is within bounds
    // because c is at least 32.
    for (int64_t c = r.split - 4; c >= 32; c -= 4)
        if (s[c] == 0xFF && s[c + 1] == 0xA3) {
            r.channel = c;
            r.stereo = s[c - 4] == 0xFF && s[c - 3] == 0xA4;
            r.number = int(uint16_t(s[c + 2] << 8 | s[c + 3]));
            break;
        }
    return r;
}

}  // namespace

extern "C" uint32_t StereoMux(unsigned char* a, uint32_t la, unsigned char* b, uint32_t lb, unsigned char* out,
                              unsigned char** identifier, uint32_t* identifierLength) {
    if (!a || !b || !out || !identifier || !identifierLength || la > INT32_MAX || lb > INT32_MAX) return 0;
    uint32_t sizeA = 0, sizeB = 0;
    uint8_t type = 0;
    unsigned char* guidA = const_cast<unsigned char*>(MetaDataFindInSample(a, int32_t(la), kGUID, &sizeA, &type));
    // Both identifiers are needed at equal size, since one is copied over the other in place
    // without moving any bytes.
    unsigned char* guidB = const_cast<unsigned char*>(MetaDataFindInSample(b, int32_t(lb), kGUID, &sizeB, &type));
    // A stored identifier of another length cannot be written over this pair's.
    if (!guidA || !guidB || sizeA != sizeB || (*identifier && *identifierLength != sizeA)) {
        std::printf("error: one more GUIDs are corrupted or missing\n");
        return 0;
    }
    Split sa = findSplit(a, guidA - a), sb = findSplit(b, guidB - b);
    if (sa.stereo || sb.stereo) {
        std::printf("error: source in a stereo stream, that can't be multiplexed into a new stream\n");
        return 0;
    }
    if (sa.split < 0 || sb.split < 0) {
        std::printf("error: one more sources are too old\n");
        return 0;
    }
    // The checks above leave the samples untouched; from here they are altered. The old channel
    // segment is retagged from FF A3 to FF A1, keeping its length, so that only the number
    // inserted below is found as FF A3.
    for (const Split* s : {&sa, &sb}) {
        unsigned char* base = s == &sa ? a : b;
        if (s->channel >= 0) base[s->channel + 1] = 0xA1;
    }
    // Order changes only when the first sample says channel 1 and the second says 0 or nothing.
    // Numbers 1 and 0 swap; 1 and 1, or 0 and 1, stay as passed.
    const bool swap = sa.number == 1 && sb.number < 1;
    unsigned char *p1 = swap ? b : a, *p2 = swap ? a : b;
    const uint32_t l1 = swap ? lb : la, l2 = swap ? la : lb;
    const Split& s1 = swap ? sb : sa;
    const Split& s2 = swap ? sa : sb;
    unsigned char* g1 = swap ? guidB : guidA;
    unsigned char* g2 = swap ? guidA : guidB;
    // The first pair's leading identifier is stored; later pairs have theirs overwritten with it.
    // At least one byte is requested because malloc(0) may return null, which would read as a
    // failure.
    if (!*identifier) {
        *identifier = static_cast<unsigned char*>(std::malloc(sizeA ? sizeA : 1));
        if (!*identifier) return 0;
        std::memcpy(*identifier, g1, sizeA);
        *identifierLength = sizeA;
    } else {
        std::memcpy(g1, *identifier, sizeA);
    }
    std::memcpy(g2, g1, sizeA);

    unsigned char* o = out;
    auto put = [&](const unsigned char* p, uint64_t n) {
        std::memcpy(o, p, n);
        o += n;
    };
    static const unsigned char count[4] = {0xFF, 0xA4, 0x00, 0x02};
    const unsigned char channel0[4] = {0xFF, 0xA3, 0x00, 0x00}, channel1[4] = {0xFF, 0xA3, 0x00, 0x01};
    // Each half is its header up to the split, eight new bytes, then the rest. Samples of 1000 and
    // 900 bytes give 1916.
    put(p1, uint64_t(s1.split));
    put(count, 4);
    put(channel0, 4);
    put(p1 + s1.split, l1 - uint64_t(s1.split));
    put(p2, uint64_t(s2.split));
    put(count, 4);
    put(channel1, 4);
    put(p2 + s2.split, l2 - uint64_t(s2.split));
    return uint32_t(o - out);
}

namespace qb::transcode {

using namespace qb::runtime;

QBStereoMux::QBStereoMux(const qb::Value& parameters, PipeIn left, PipeIn right, PipeOut output)
    : leftChan_(left), rightChan_(right), outputChan_(output) {
    // Left leads unless the entry is exactly "right".
    const std::string* vant = textEntry(parameters, "stereoVantEye");
    leftVant_ = !(vant && *vant == "right");
    // The entry's presence turns matching on, even with flags of 0.
    if (auto flags = intEntry(parameters, kStereoMatchFlags)) {
        useStereoMatch_ = true;
        matchFlags_ = std::uint32_t(*flags);
    }
}

QBStereoMux::~QBStereoMux() { close(); }

// Pointers are nulled so that Run and the destructor can both call this.
void QBStereoMux::close() {
    if (matcher_) StereoMatchClose(matcher_);
    matcher_ = nullptr;
    std::free(identifier_);
    identifier_ = nullptr;
    identifierLength_ = 0;
}

PipeMessagePtr QBStereoMux::next(const PipeIn& input, bool& ended) {
    // An ended input is not read again, as nothing more would arrive and the read could block.
    if (ended) return PipeMessage::make(kPipeEnd);
    PipeMessagePtr m = input.read(*this);
    if (m->messageTag() == kPipeEnd) ended = true;
    return m;
}

void QBStereoMux::join(PipeMessagePtr& left, PipeMessagePtr& right) {
    videoFrame* l = left->payload().get<videoFrame>();
    videoFrame* r = right->payload().get<videoFrame>();
    if (!l || !r || !l->getImage() || !r->getImage()) return;
    const std::uint64_t ll = l->dataSize(), rl = r->dataSize();
    if (ll > INT32_MAX || rl > INT32_MAX) return;
    std::vector<std::uint8_t> joined(ll + 512 + rl);
    const std::uint32_t length = StereoMux(l->getImage(), std::uint32_t(ll), r->getImage(), std::uint32_t(rl),
                                           joined.data(), &identifier_, &identifierLength_);
    if (length == 0) return;  // the pair is dropped
    // The matcher's answer is not used here: a mismatched pair is still written.
    if (matcher_ && !l->isEmpty() && !r->isEmpty()) StereoMatch(matcher_, joined.data(), length, matchFlags_);
    joined.resize(length);
    // The lead eye supplies the frame's number, times and format only; it does not decide which
    // half comes first.
    const videoFrame& lead = leftVant_ ? *l : *r;
    tVFInfo info;
    lead.getInfo(info, true);
    auto frame = std::make_unique<videoFrame>(info);
    frame->setFrameNumber(lead.getFrameNumber());
    frame->addFieldNoCopy(std::move(joined), lead.getFrameFormat());
    frame->setCompletion(lead.completed());
    frame->setDisplayTime(lead.displayTime());
    if (l->hasAlpha() || r->hasAlpha()) frame->setAlpha(true);
    outputChan_.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(frame))), *this);
}

void QBStereoMux::Run() {
    for (;;) {
        PipeMessagePtr left, right;
        if (!leftEOS_ && !rightEOS_) {
            const std::array<ChannelCore*, 2> inputs{leftChan_.core(), rightChan_.core()};
            // Both branches take one message from each side, which keeps the eyes paired; ALT only
            // settles which is read first.
            if (ALT(inputs) == 0) {
                left = next(leftChan_, leftEOS_);
                right = next(rightChan_, rightEOS_);
            } else {
                right = next(rightChan_, rightEOS_);
                left = next(leftChan_, leftEOS_);
            }
        } else {
            left = next(leftChan_, leftEOS_);
            right = next(rightChan_, rightEOS_);
        }
        const PipeMessageTag lt = left->messageTag(), rt = right->messageTag();
        switch (lt) {
        case kPipeInit:
            // Only the left message is passed on here, so the output gets one init for the two
            // inputs.
            if (useStereoMatch_ && !matcher_) StereoMatchCreate(&matcher_);
            outputChan_.write(left, *this);
            break;
        case kPipeEnd:
            // The right eye is read to its own end, so that neither side waits on the other.
            while (!rightEOS_) next(rightChan_, rightEOS_);
            close();
            outputChan_.write(left, *this);
            return;
        case kPipeFrame:
            if (rt == kPipeFrame) {
                join(left, right);
            } else if (rt == kPipeEndVideo || rt == kPipeEnd) {
                // The right eye ended first (or stopped): the left one is read to its own end
                // of stream.
                for (;;) {
                    // With 10 left frames and 8 right, the ninth left frame meets the right's end;
                    // it and the tenth are dropped, and the left's end of video goes out.
                    PipeMessagePtr m = next(leftChan_, leftEOS_);
                    if (m->messageTag() == kPipeEndVideo) {
                        outputChan_.write(m, *this);
                        break;
                    }
                    if (m->messageTag() == kPipeEnd) {
                        while (!rightEOS_) next(rightChan_, rightEOS_);
                        close();
                        outputChan_.write(m, *this);
                        return;
                    }
                }
            }
            break;
        case kPipeEndVideo:
            // The mirror case: surplus right frames are discarded up to that side's end of video,
            // unless the right message already in hand was an end.
            while (rt != kPipeEndVideo && rt != kPipeEnd && !rightEOS_) {
                PipeMessagePtr m = next(rightChan_, rightEOS_);
                if (m->messageTag() == kPipeEndVideo) break;
            }
            outputChan_.write(left, *this);
            break;
        default:
            break;
        }
    }
}

}  // namespace qb::transcode
