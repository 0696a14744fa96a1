#pragma once
// Answers the engine's requests for interface images (the timeline's icons): their properties
// and their pixels, read from image files by path. One is made while the application starts and
// kept for the life of the process.

#include <memory>
#include <string>

class GlobalCallerCallTarget;

class QBMediaPlayerUILayerEnabledImageAccessFulfillment {
public:
    // Acquires the image access and installs itself as its answerer.
    QBMediaPlayerUILayerEnabledImageAccessFulfillment();
    // Removes itself and releases the image access.
    ~QBMediaPlayerUILayerEnabledImageAccessFulfillment();
    QBMediaPlayerUILayerEnabledImageAccessFulfillment(const QBMediaPlayerUILayerEnabledImageAccessFulfillment&) = delete;
    QBMediaPlayerUILayerEnabledImageAccessFulfillment& operator=(
        const QBMediaPlayerUILayerEnabledImageAccessFulfillment&) = delete;

    // What acquiring answered: 0, or 8 when another answerer holds the image access.
    int status() const { return status_; }

    // An RGB image's description: colour space 3 with one alpha channel or 2 without, bits per
    // sample (8 or 16), and the bytes of its rows without padding. Always 0; the outcome is in
    // `error`: 0, 1 not readable as an image (or too large), 2 not RGB. Null pointers are skipped.
    static int getPropertiesForImage(const std::string& path, unsigned* width, unsigned* height, int* colorSpace,
                                     int* bitDepth, unsigned* numAC, unsigned* pixelBufferSize, int* error);
    // The pixels of that image into `buffer`, rows without padding. Always 0; the outcome is in
    // `error`: 0, 1 no buffer, 2 no properties, 3 a description other than the file's or a buffer
    // too small for it, 4 a colour space, 5 a bit depth this cannot write, 6 not loadable, 9 the
    // samples are not of the requested depth. The buffer is untouched on any error.
    static int loadPixelDataForImage(const std::string& path, void* buffer, unsigned width, unsigned height,
                                     int colorSpace, int bitDepth, unsigned numAC, unsigned pixelBufferSize,
                                     int* error);

private:
    std::shared_ptr<GlobalCallerCallTarget> answerer_;
    int status_ = 0;
};
