// The bundle's principal class and the one symbol the module exports.

#include "libs/sources/StillSequenceSource.h"
#include "libs/transcode/ConversionPluginClassFor.h"
#include "plugins/QB_JPG_Transcode/QB_JPG_Transcode.h"

extern "C" __attribute__((visibility("default"))) qb::transcode::ConversionPluginClass* QBConversionPluginFactory() {
    static qb::transcode::ConversionPluginClassFor<qb::jpg::QB_JPG_Transcode, qb::sources::StillSequenceSource> instance(
        "QB_JPG_Transcode", "JPG", "JPEG Image Sequence...");
    return &instance;
}
