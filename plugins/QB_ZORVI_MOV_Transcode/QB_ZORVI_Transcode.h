#pragma once
// The camera-movie conversion pipe: one clip (mono) or a left and right pair of the maker's
// H.264 movies become one movie of the intermediate codec. Per eye: movie source, H.264
// decode and encode; the right (or only) camera's audio is merged with the video and written.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/runtime/Barrier.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/sources/MovieSource.h"
#include "libs/transcode/QBConversionPipe.h"

namespace qb::transcode {
class ConversionOutcome;
class QBCommandInjector;
}  // namespace qb::transcode

namespace qb::zorvi {

class QB_ZORVI_Transcode : public qb::transcode::QBConversionPipe {
public:
    QB_ZORVI_Transcode();
    explicit QB_ZORVI_Transcode(const qb::Value& configuration);
    // Null when no source is given: [right (or only), left].
    static std::unique_ptr<QB_ZORVI_Transcode> withSources(const MediaSources& sources);
    ~QB_ZORVI_Transcode() override;

    bool startRender(int mode, const qb::Value& parameters) override;
    bool stopRender() override;
    void cleanup() override;

    std::optional<qb::Value> conversionResult() const override;
    std::optional<std::string> createdPath() const override;
    std::optional<qb::runtime::RgbaImage> lastEncodedThumbnail() override;
    std::string conversionError() const override;

    bool stereo() const { return stereo_; }

private:
    void endProcesses();

    std::shared_ptr<qb::sources::QBMediaSource> rightReader_, leftReader_;
    bool started_ = false, joined_ = false, stereo_ = false;
    std::shared_ptr<qb::transcode::ConversionOutcome> outcome_;
    std::unique_ptr<qb::runtime::Barrier> barrier_;
    std::vector<std::unique_ptr<qb::runtime::PipeChannel>> channels_;
    std::vector<std::unique_ptr<qb::runtime::CSPProc>> processes_;
    qb::transcode::QBCommandInjector* injector_ = nullptr;
    qb::transcode::QBPipeStatusBuffer* statusBuffer_ = nullptr;
};

}  // namespace qb::zorvi
