// Interface images read with Qt's image readers.
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"

#include "engine/media/GlobalCallerCallType.h"
#include "facade/QBObjCMediaPlayerUILayerEnabledImageAccess.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstring>
#include <limits>

namespace {

// Answers requests for an image's properties and pixels by reading the named file with Qt. The
// object registers an Answerer as delegate when built, and its two callbacks forward to static
// methods that keep nothing between calls. Each request therefore decodes the file again through
// Describe: the first call reports size and layout, and the second checks that the caller's
// description still matches before it converts and copies rows. Outcomes travel through the error
// pointer, while the return value stays 0.
struct Answerer : GlobalCallerCallTarget, GlobalCallerUILayerEnabledImageAccessDelegate {
    int getPropertiesForImage(const std::string& name, unsigned* width, unsigned* height, int* colorSpace,
                              int* bitDepth, unsigned* numAC, unsigned* size, int* error) override
    {
        return QBMediaPlayerUILayerEnabledImageAccessFulfillment::getPropertiesForImage(
            name, width, height, colorSpace, bitDepth, numAC, size, error);
    }
    int loadPixelDataForImage(const std::string& name, void* buffer, unsigned width, unsigned height, int colorSpace,
                              int bitDepth, unsigned numAC, unsigned size, int* error) override
    {
        return QBMediaPlayerUILayerEnabledImageAccessFulfillment::loadPixelDataForImage(
            name, buffer, width, height, colorSpace, bitDepth, numAC, size, error);
    }
};

// The layout handed to the engine, with bits counted per sample and bytes counted over rows
// without padding, so it can be smaller than the memory the QImage itself uses.
struct Description {
    unsigned width = 0, height = 0, bits = 0, channels = 0;
    bool alpha = false;
    unsigned long long bytes = 0;
};

// Formats refused with code 2, because the properties can only describe three colour channels with
// or without alpha.
bool Grey(QImage::Format f)
{
    return f == QImage::Format_Grayscale8 || f == QImage::Format_Grayscale16 || f == QImage::Format_Alpha8 ||
           f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
}

// Formats described as 16 bits a sample. Whatever is not listed is described as 8 bits, so
// Format_RGB30 with its ten-bit samples is delivered as bytes.
bool Wide(QImage::Format f)
{
    return f == QImage::Format_RGBA64 || f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64_Premultiplied ||
           f == QImage::Format_RGBA16FPx4 || f == QImage::Format_RGBX16FPx4 ||
           f == QImage::Format_RGBA16FPx4_Premultiplied;
}

// Reads the whole image, so that a damaged file is refused here and not half-way through a copy.
int Describe(const std::string& path, QImage* image, Description* d)
{
    QImageReader reader(QString::fromUtf8(path.data(), qsizetype(path.size())));
    *image = reader.read();
    if (image->isNull()) return 1;
    const QImage::Format f = image->format();
    if (Grey(f)) return 2;
    d->width = unsigned(image->width());
    d->height = unsigned(image->height());
    d->bits = Wide(f) ? 16 : 8;
    d->alpha = image->hasAlphaChannel();
    d->channels = d->alpha ? 4 : 3;
    // The product is formed in 64 bits so that it cannot wrap before the check below. A 101 by 10
    // RGB image of 8 bits gives 101 * 3 * 1 * 10 = 3030 bytes, although Qt pads each row to 304.
    d->bytes = (unsigned long long)d->width * d->channels * (d->bits / 8) * d->height;
    // The engine takes the size as an unsigned, so a larger image is reported as unreadable
    // instead of with a truncated size.
    if (d->bytes > std::numeric_limits<unsigned>::max()) return 1;
    return 0;
}

}  // namespace

QBMediaPlayerUILayerEnabledImageAccessFulfillment::QBMediaPlayerUILayerEnabledImageAccessFulfillment()
    : answerer_(std::make_shared<Answerer>())
{
    status_ = QBObjCMediaPlayerUILayerEnabledImageAccess::acquireStatics();
    // The delegate is installed only once the access is held, and a failure here replaces the
    // status of the acquisition.
    if (status_ == 0) status_ = QBObjCMediaPlayerUILayerEnabledImageAccess::setImageAccessDelegate(answerer_);
}

QBMediaPlayerUILayerEnabledImageAccessFulfillment::~QBMediaPlayerUILayerEnabledImageAccessFulfillment()
{
    // Another answerer's access is not ours to release.
    if (status_ == 8) return;
    // The delegate is cleared while the access is still held, and only then is the access
    // released.
    QBObjCMediaPlayerUILayerEnabledImageAccess::setImageAccessDelegate(nullptr);
    QBObjCMediaPlayerUILayerEnabledImageAccess::releaseStatics();
}

int QBMediaPlayerUILayerEnabledImageAccessFulfillment::getPropertiesForImage(const std::string& path, unsigned* width,
                                                                             unsigned* height, int* colorSpace,
                                                                             int* bitDepth, unsigned* numAC,
                                                                             unsigned* size, int* error)
{
    QImage image;
    Description d;
    const int e = Describe(path, &image, &d);
    if (error) *error = e;
    // On failure the output values stay as the caller left them, so the error has to be checked
    // before they are used.
    if (e) return 0;
    if (width) *width = d.width;
    if (height) *height = d.height;
    if (colorSpace) *colorSpace = d.alpha ? 3 : 2;
    if (bitDepth) *bitDepth = int(d.bits);
    if (numAC) *numAC = d.alpha ? 1 : 0;
    if (size) *size = unsigned(d.bytes);
    return 0;
}

int QBMediaPlayerUILayerEnabledImageAccessFulfillment::loadPixelDataForImage(const std::string& path, void* buffer,
                                                                             unsigned width, unsigned height,
                                                                             int colorSpace, int bitDepth,
                                                                             unsigned numAC, unsigned size, int* error)
{
    int ignored = 0;
    // Binding to a local when the caller passes no error pointer lets the code below assign
    // outcomes without testing for null.
    int& e = error ? *error : ignored;
    if (!buffer) {
        e = 1;
        return 0;
    }
    e = 0;
    QImage image;
    Description d;
    if (Describe(path, &image, &d)) {
        e = 2;
        return 0;
    }
    // The file may have changed since its properties were read, so the description must match
    // exactly. Only the buffer may be larger than needed.
    if (width != d.width || height != d.height || colorSpace != (d.alpha ? 3 : 2) || bitDepth != int(d.bits) ||
        numAC != (d.alpha ? 1u : 0u) || size < d.bytes) {
        e = 3;
        return 0;
    }
    unsigned channels = 0, bytes = 0;
    switch (colorSpace) {
    case 2:
    case 5: channels = 3; break;
    case 3:
    case 4:
    case 6:
    case 7: channels = 4; break;
    default: e = 4; return 0;
    }
    switch (bitDepth) {
    case 8: bytes = 1; break;
    case 12:
    case 13:
    case 16: bytes = 2; break;
    case 24: bytes = 3; break;
    case 32: bytes = 4; break;
    default: e = 5; return 0;
    }
    if (bytes != 1 && bytes != 2) {
        e = 9;
        return 0;
    }
    // Qt's layouts for the description: RGB(A) bytes, or four 16-bit samples a pixel.
    const QImage::Format target = bytes == 1 ? (channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888)
                                             : (channels == 4 ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    const QImage pixels = image.convertToFormat(target);
    if (pixels.isNull()) {
        e = 6;
        return 0;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    // The stride of the destination has no padding: 101 RGB pixels of 8 bits take 303 bytes.
    const std::size_t row = std::size_t(width) * channels * bytes;
    for (unsigned y = 0; y < height; ++y, out += row) {
        // Rows of a QImage are padded to four bytes: each is copied on its own.
        const unsigned char* in = pixels.constScanLine(int(y));
        // Qt has no packed format of three 16-bit samples, so the pixels were converted to RGBX64.
        // Copying the first 6 of every 8 bytes drops the filler sample.
        if (bytes == 2 && channels == 3) {
            for (unsigned x = 0; x < width; ++x) std::memcpy(out + x * 6, in + x * 8, 6);
        } else {
            std::memcpy(out, in, row);
        }
    }
    return 0;
}
