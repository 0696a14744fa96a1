// The bundle's principal class and the one symbol the module exports.

#include "libs/sources/StillSequenceSource.h"
#include "libs/transcode/QBPluginLoader.h"
#include "plugins/QB_JPG_Transcode/QB_JPG_Transcode.h"

namespace qb::jpg {
namespace {

class TranscodeClass final : public qb::transcode::ConversionPluginClass {
public:
    std::string className() const override { return "QB_JPG_Transcode"; }
    bool initializeClass(const std::filesystem::path& bundle) override {
        return qb::transcode::QBConversionPipe::initializeClass(bundle);
    }
    void terminateClass() override { qb::transcode::QBConversionPipe::terminateClass(); }
    int version() const override { return qb::transcode::QBConversionPipe::version(); }
    std::unique_ptr<qb::transcode::QBConversionPipe> conversionPipeFor(
        const qb::transcode::QBConversionPipe::MediaSources& sources) override {
        return QB_JPG_Transcode::withSources(sources);
    }
    std::unique_ptr<qb::transcode::QBConversionPipe> pluginFor(const qb::Value& configuration) override {
        return std::make_unique<QB_JPG_Transcode>(configuration);
    }
    std::unique_ptr<qb::transcode::QBConversionPipe> fileFilter() override {
        return std::make_unique<QB_JPG_Transcode>();
    }
    qb::Value descriptionFor(const std::filesystem::path& path) override {
        return qb::sources::StillSequenceSource().descriptionFor(path);
    }
    qb::Value allowableInputFileTypes() override { return qb::Array{qb::Value("JPG")}; }
    std::string menuItemName() override { return "JPEG Image Sequence..."; }
};

}  // namespace
}  // namespace qb::jpg

extern "C" __attribute__((visibility("default"))) qb::transcode::ConversionPluginClass* QBConversionPluginFactory() {
    static qb::jpg::TranscodeClass instance;
    return &instance;
}
