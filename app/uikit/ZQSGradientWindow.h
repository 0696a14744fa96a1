#pragma once
// A background panel: one view-wide gradient (two stops, or three: start, end, start) with an
// optional banner strip along the top in a gradient of its own. A partial redraw paints the
// same colours there as a full one. Angles are degrees, normalised into [0, 360) when drawn;
// around 0 and 180 the starting colour is at the left, around 90 and 270 at the bottom.

#include <QColor>
#include <QWidget>

namespace qb {

class ZQSGradientWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor startingColor READ startingColor WRITE setStartingColor)
    Q_PROPERTY(QColor endingColor READ endingColor WRITE setEndingColor)
    Q_PROPERTY(int gradientType READ gradientType WRITE setGradientType)
    Q_PROPERTY(float gradientAngle READ gradientAngle WRITE setGradientAngle)
    Q_PROPERTY(int topBannerHeight READ topBannerHeight WRITE setTopBannerHeight)
    Q_PROPERTY(QColor bannerStartingColor READ bannerStartingColor WRITE setBannerStartingColor)
    Q_PROPERTY(QColor bannerEndingColor READ bannerEndingColor WRITE setBannerEndingColor)
    Q_PROPERTY(int bannerGradientType READ bannerGradientType WRITE setBannerGradientType)
    Q_PROPERTY(float bannerGradientAngle READ bannerGradientAngle WRITE setBannerGradientAngle)
public:
    explicit ZQSGradientWindow(QWidget* parent = nullptr);

    QColor startingColor() const { return startingColor_; }
    QColor endingColor() const { return endingColor_; }
    int gradientType() const { return gradientType_; }
    float gradientAngle() const { return gradientAngle_; }
    int topBannerHeight() const { return topBannerHeight_; }
    QColor bannerStartingColor() const { return bannerStartingColor_; }
    QColor bannerEndingColor() const { return bannerEndingColor_; }
    int bannerGradientType() const { return bannerGradientType_; }
    float bannerGradientAngle() const { return bannerGradientAngle_; }

    // Setters do not redraw; callers do.
    void setStartingColor(const QColor& c) { startingColor_ = c; }
    void setEndingColor(const QColor& c) { endingColor_ = c; }
    void setGradientType(int t) { gradientType_ = t; }
    void setGradientAngle(float a) { gradientAngle_ = a; }
    void setTopBannerHeight(int h) { topBannerHeight_ = h; }
    void setBannerStartingColor(const QColor& c) { bannerStartingColor_ = c; }
    void setBannerEndingColor(const QColor& c) { bannerEndingColor_ = c; }
    void setBannerGradientType(int t) { bannerGradientType_ = t; }
    void setBannerGradientAngle(float a) { bannerGradientAngle_ = a; }

    // The banner strip in widget coordinates (empty without a banner).
    QRect bannerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor startingColor_ = QColor::fromRgbF(0.27f, 0.27f, 0.27f);
    QColor endingColor_ = QColor::fromRgbF(0.15f, 0.15f, 0.15f);
    int gradientType_ = 0;
    float gradientAngle_ = 270;
    int topBannerHeight_ = 0;
    QColor bannerStartingColor_ = QColor::fromRgbF(0.27f, 0.27f, 0.27f);
    QColor bannerEndingColor_ = QColor::fromRgbF(0.15f, 0.15f, 0.15f);
    int bannerGradientType_ = 0;
    float bannerGradientAngle_ = 0;
};

// An angle brought into [0, 360); a value that is not finite counts as 0.
float normalizedAngle(float degrees);

}  // namespace qb
