#pragma once
// The principal class every conversion plug-in exports: the same forwarding to its pipe class
// and media source, told apart only by names and the file types it takes.

#include <memory>
#include <string>
#include <utility>

#include "libs/transcode/QBPluginLoader.h"

namespace qb::transcode {

// `Pipe` is the plug-in's conversion pipe (default- and configuration-constructible, with a
// static `withSources`); `Source` describes the files it converts.
template <class Pipe, class Source>
class ConversionPluginClassFor final : public ConversionPluginClass {
public:
    ConversionPluginClassFor(std::string className, std::string fileType, std::string menuItemName)
        : className_(std::move(className)), fileType_(std::move(fileType)), menuItemName_(std::move(menuItemName)) {}

    std::string className() const override { return className_; }
    bool initializeClass(const std::filesystem::path& bundle) override { return QBConversionPipe::initializeClass(bundle); }
    void terminateClass() override { QBConversionPipe::terminateClass(); }
    int version() const override { return QBConversionPipe::version(); }
    std::unique_ptr<QBConversionPipe> conversionPipeFor(const QBConversionPipe::MediaSources& sources) override {
        return Pipe::withSources(sources);
    }
    std::unique_ptr<QBConversionPipe> pluginFor(const qb::Value& configuration) override {
        return std::make_unique<Pipe>(configuration);
    }
    std::unique_ptr<QBConversionPipe> fileFilter() override { return std::make_unique<Pipe>(); }
    qb::Value descriptionFor(const std::filesystem::path& path) override { return Source().descriptionFor(path); }
    qb::Value allowableInputFileTypes() override { return qb::Array{qb::Value(fileType_)}; }
    std::string menuItemName() override { return menuItemName_; }

private:
    const std::string className_, fileType_, menuItemName_;
};

}  // namespace qb::transcode
