#pragma once
// A still grey movie of 300 frames at 29.97 fps: the preview of a clip whose file is gone, for the
// pages' tests that show one without decoding anything.

#include "app/uikit/QBMovieView.h"

#include <QImage>

struct GreyMovie : qb::MovieFrameSource {
    std::int64_t frameCount() const override { return 300; }
    double frameRate() const override { return 30000.0 / 1001.0; }
    QImage frameAtTime(double) override
    {
        QImage image(16, 9, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }
};
