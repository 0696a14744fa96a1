#pragma once
// A colour as the application's colour wells hold it: four components, nominally 0..1.

struct QBObjCMediaPlayerColor {
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
    bool operator==(const QBObjCMediaPlayerColor&) const = default;
};
