// The clip state's readers of outside input: a codec user-data stream (overlay entries under
// "DSPm", keyframe lists under "CTLp", eyes, curves, masks) loaded as a storyboard clip's state,
// and a project dictionary in JSON. The first byte chooses which.

#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "libs/common/ValueJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace qb::corrections;

class Owner : public ClipStateOwner {
public:
    ZV_QBMetadataStateParser* state = nullptr;
    void adoptState(ZV_QBMetadataStateParser& s) override { state = &s; }
    KeyStatus setValueForKey(const qb::Value& value, std::string_view key) override
    {
        return state ? state->setValue(value, key) : KeyStatus::unknownKey;
    }
    void setIsBatchUpdating(bool b) override { batch_ = b; }
    bool isBatchUpdating() const override { return batch_; }
    void metadataStateHasChanged(bool) override
    {
        if (state && state->currentData()) (void)state->currentData()->metaDataData();
    }
    std::uint32_t frameWidth() const override { return 1920; }
    std::uint32_t frameHeight() const override { return 1080; }
    std::uint32_t visualNumberOfStreams() const override { return 2; }
    int getVideoEncodeFormat(std::int32_t* f) const override
    {
        *f = 0;
        return 0;
    }
    bool representsSourceBinAsset() const override { return false; }

private:
    bool batch_ = false;
};

}  // namespace

// Loading reads the codec's preferences and override file: keep them in a folder of the run's
// own, away from the user's.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string dir = (std::filesystem::temp_directory_path() / "corrections-fuzz.XXXXXX").string();
    if (!::mkdtemp(dir.data())) std::abort();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const auto sub = std::filesystem::path(dir) / name;
        std::filesystem::create_directories(sub);
        ::setenv(name, sub.c_str(), 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 1) {
        const auto value = qb::valueFromJson(std::string_view(reinterpret_cast<const char*>(data), size));
        if (!value || !value->dictionary()) return 0;
        ZV_QBMetadataStateParser s;
        s.readDictionaryKeys(*value->dictionary());
        (void)s.asDictionary();
        (void)s.currentTimeCodeStringAt(12345);
        (void)s.GUIDString();
        return 0;
    }
    Owner owner;
    auto s = ZV_QBMetadataStateParser::initWithData(qb::Data(data, data + size), &owner);
    for (std::uint32_t i = 0; i < s->count(); ++i) (void)s->overlayAtIndex(i)->DSPmEntry();
    s->updateOverlayFile();
    s->moveToFrame(7);
    for (auto type : {kKeyframePrimaries, kKeyframeWhiteBalance, kKeyframeFraming, kKeyframe3D}) {
        (void)s->keyFrameFramesOfType(type);
        (void)s->keyFrameIndicatorOfType(type, 3);
    }
    s->setValue(qb::Value(1), "eyeChoice");
    s->packKeyframeIntoCurrent();
    (void)s->currentMetadataWithDefaults();
    (void)s->cameraMetaDataOutline();
    (void)s->asDictionary();
    (void)s->presetDictionary();
    return 0;
}
