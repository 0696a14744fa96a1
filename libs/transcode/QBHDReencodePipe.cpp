#include "libs/transcode/QBHDReencodePipe.h"

#include "libs/transcode/CapturePipeQBEncode.h"
#include "libs/transcode/ConversionOutcome.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"
#include "libs/transcode/PipeQBDecode.h"
#include "libs/transcode/QBMovieSource.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {
// The codec spreads each frame over every core; two frames in work keep the cores busy
// while one of them waits on its neighbours in the pipe.
constexpr int kDecodeWorkers = 2;
constexpr int kEncodeWorkers = 2;

// The decode stage bakes the corrections its "PRCS" switches on into the pictures; the new
// movie must not carry them too, or every later decode would apply them a second time.
qb::Value withoutBakedCorrections(const qb::Value& parameters) {
    qb::Value out = parameters;
    qb::Dictionary* p = out.dictionary();
    if (!p) return out;
    std::int64_t prcs = 47;
    if (const qb::Value* o = entry(parameters, kQBHDDecodeOverride); o && o->isDictionary())
        prcs = intEntry(*o, "PRCS").value_or(47);
    const auto m = p->find(kClipMetadata);
    if (m == p->end() || !m->second.dictionary()) return out;
    qb::Dictionary& tags = *m->second.dictionary();
    const struct {
        std::int64_t bit;
        std::initializer_list<const char*> tags;
    } baked[] = {
        {0x2, {"COLM", "BMTX", "RGBG", "RGBO", "GAMT"}},
        {0x4, {"WBAL", "WBKT"}},
        {0x8, {"LCRC", "LOOK"}},
        {0x20, {"EXPS", "CTRS", "SATU", "HPNT", "HSAT", "BLSH"}},
    };
    for (const auto& b : baked)
        if (prcs & b.bit)
            for (const char* t : b.tags) tags.erase(t);
    if (prcs & 0x1) {
        // The pictures now stand in the decode curve.
        if (const auto d = tags.find("DCRV"); d != tags.end()) tags.insert_or_assign("ECRV", d->second);
        else tags.erase("ECRV");
        tags.erase("CCRV");
    }
    return out;
}
}  // namespace

QBHDReencodePipe::QBHDReencodePipe() = default;

QBHDReencodePipe::QBHDReencodePipe(const qb::Value& configuration) : QBStagedConversionPipe(configuration) {}

QBHDReencodePipe::~QBHDReencodePipe() { endProcesses(); }

bool QBHDReencodePipe::startRender(int mode, const qb::Value& given) {
    const qb::Value parameters = withoutBakedCorrections(given);
    QBConversionPipe::startRender(mode, parameters);
    if (started_) return false;
    started_ = true;
    outcome_ = std::make_shared<ConversionOutcome>();
    auto channel = [&] { return newChannel(); };
    PipeChannel* command = channel();
    PipeChannel* sourceVideo = channel();
    PipeChannel* sourceAudio = channel();
    PipeChannel* decoded = channel();
    PipeChannel* encoded = channel();
    processes_.push_back(
        std::make_unique<CapturePipeQBEncode>(parameters, decoded->reader(), encoded->writer(), kEncodeWorkers, outcome_));
    processes_.push_back(std::make_unique<PipeQBDecode>(parameters, sourceVideo->reader(), decoded->writer(), kDecodeWorkers));
    processes_.push_back(std::make_unique<QBMovieSource>(parameters, command->reader(), sourceVideo->writer(),
                                                         sourceAudio->writer(), outcome_));
    addWriterAndStart(parameters, {command->writer()}, {encoded->reader(), sourceAudio->reader()});
    return true;
}

}  // namespace qb::transcode
