#pragma once
// Interface images by name, answered by the application: one record asks for an image's
// properties, the other has its pixels loaded into the caller's buffer. Process-wide; the records
// can be set between AcquireStatics and ReleaseStatics, and are called outside the lock, on the
// asking thread.

#include "engine/media/GlobalCallerCallType.h"

#include <string>

class QBMediaPlayerUILayerEnabledImageAccess {
public:
    static unsigned AcquireStatics();
    // Drops both records.
    static unsigned ReleaseStatics();

    // 4 before AcquireStatics; 6 when no copy can be made.
    static unsigned SetImagePropertiesQueryProcedure(const GlobalCallerCallType_ImagePropertiesQuery_Procedure& record);
    static unsigned SetImageLoadPixelDataProcedure(const GlobalCallerCallType_ImageLoadPixelData_Procedure& record);
    static unsigned ClearImagePropertiesQueryProcedure();
    static unsigned ClearImageLoadPixelDataProcedure();

    // 2 for any null pointer, 4 when no record is set; else the receiver's answer is in the
    // out-parameters, its error included.
    static unsigned GetImageProperties(const std::string& name, unsigned* width, unsigned* height, int* colorSpace,
                                       int* bitDepth, unsigned* alphaChannels, unsigned* bufferSize, int* error);
    // 2 for a null buffer or error pointer, 4 when no record is set.
    static unsigned LoadImagePixelData(const std::string& name, void* buffer, unsigned width, unsigned height,
                                       int colorSpace, int bitDepth, unsigned alphaChannels, unsigned bufferSize,
                                       int* error);
};
