#pragma once
// Joins the encoded left and right eyes of a stereo clip into one stream of two-channel codec
// samples. Every joined sample carries the clip identifier of the first pair in both halves;
// the lead eye's frame information describes the joined frame.

#include <cstdint>
#include <vector>

#include "libs/common/Value.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/transcode/StereoPairMatcher.h"

extern "C" {
// Joins two mono samples into `output` (at least firstLength + secondLength + 16 bytes) and
// answers the joined length, or 0 (with the reason on standard output). `*identifier` is the
// clip identifier kept across calls (null: none yet; allocated with malloc, freed by the
// caller) and `*identifierLength` its length. The inputs' channel and identifier segments are
// rewritten in place.
uint32_t StereoMux(unsigned char* first, uint32_t firstLength, unsigned char* second, uint32_t secondLength,
                   unsigned char* output, unsigned char** identifier, uint32_t* identifierLength);
}

namespace qb::transcode {

class QBStereoMux : public qb::runtime::CSPProc {
public:
    QBStereoMux(const qb::Value& parameters, qb::runtime::PipeIn left, qb::runtime::PipeIn right,
                qb::runtime::PipeOut output);
    ~QBStereoMux() override;

    void Run() override;

    bool leftIsLead() const { return leftVant_; }
    bool stereoMatching() const { return useStereoMatch_; }

private:
    // The next message of an input; an input that has ended gives end-of-pipe messages.
    qb::runtime::PipeMessagePtr next(const qb::runtime::PipeIn& input, bool& ended);
    void join(qb::runtime::PipeMessagePtr& left, qb::runtime::PipeMessagePtr& right);
    void close();

    qb::runtime::PipeIn leftChan_, rightChan_;
    qb::runtime::PipeOut outputChan_;
    bool leftEOS_ = false, rightEOS_ = false;
    bool leftVant_ = true;
    std::uint32_t matchFlags_ = 0;
    bool useStereoMatch_ = false;
    StereoMatcher* matcher_ = nullptr;
    unsigned char* identifier_ = nullptr;
    std::uint32_t identifierLength_ = 0;
};

}  // namespace qb::transcode
