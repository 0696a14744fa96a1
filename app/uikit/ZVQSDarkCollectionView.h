#pragma once
// The dark tile view of templates, presets and devices: a list in icon mode on a dark
// gradient, whose tiles may be resized by pinching when allowed.

#include <QListView>

namespace qb {

class ZVQSDarkCollectionView : public QListView {
    Q_OBJECT
public:
    explicit ZVQSDarkCollectionView(QWidget* parent = nullptr);

    bool allowScaling() const { return allowScaling_; }
    void setAllowScaling(bool allow) { allowScaling_ = allow; }

    // A pinch of `magnification`: tiles between 86 points and the view's width, a 16:9
    // picture with 34 points of text below. Nothing unless scaling is allowed.
    void magnify(double magnification);
    // The tile size after a pinch, for a view `viewWidth` wide whose tiles are `itemWidth`.
    static QSizeF pinchedItemSize(double viewWidth, double itemWidth, double magnification);

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool allowScaling_ = false;
};

}  // namespace qb
