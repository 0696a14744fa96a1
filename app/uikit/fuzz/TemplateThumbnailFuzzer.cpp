// libFuzzer: a template package's thumbnail picture as the template list reads it, through
// Qt's image readers (PNG, JPEG, GIF and the rest the format plug-ins bring); whatever it
// yields stays within the allocation limit.
#include "app/uikit/TemplateMainFile.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Image format plug-ins load through the application object.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QImage image = qb::readTemplateThumbnail(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!image.isNull() &&
        qint64(image.width()) * image.height() * 4 > qint64(qb::kTemplateThumbnailAllocationLimitMB) * 1024 * 1024)
        std::abort();
    return 0;
}
