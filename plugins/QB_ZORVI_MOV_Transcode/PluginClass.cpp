// The bundle's principal class and the one symbol the module exports.

#include "libs/sources/MovieSource.h"
#include "libs/transcode/ConversionPluginClassFor.h"
#include "plugins/QB_ZORVI_MOV_Transcode/QB_ZORVI_Transcode.h"

extern "C" __attribute__((visibility("default"))) qb::transcode::ConversionPluginClass* QBConversionPluginFactory() {
    static qb::transcode::ConversionPluginClassFor<qb::zorvi::QB_ZORVI_Transcode, qb::sources::MovieSource> instance(
        "QB_ZORVI_Transcode", "MP4", "Zorvi Pairs...");
    return &instance;
}
