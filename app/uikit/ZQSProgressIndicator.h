#pragma once
// The dark progress bar: a grey background gradient with an outline and an orange bar whose
// length is the filled fraction of the bounds (0 for an empty range).

#include <QColor>
#include <QProgressBar>

namespace qb {

class ZQSProgressIndicator : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundStartColor READ backgroundStartColor WRITE setBackgroundStartColor)
    Q_PROPERTY(QColor backgroundEndColor READ backgroundEndColor WRITE setBackgroundEndColor)
    Q_PROPERTY(QColor barStartColor READ barStartColor WRITE setBarStartColor)
    Q_PROPERTY(QColor barEndColor READ barEndColor WRITE setBarEndColor)
public:
    explicit ZQSProgressIndicator(QWidget* parent = nullptr);

    QColor backgroundStartColor() const { return backgroundStartColor_; }
    QColor backgroundEndColor() const { return backgroundEndColor_; }
    QColor barStartColor() const { return barStartColor_; }
    QColor barEndColor() const { return barEndColor_; }
    void setBackgroundStartColor(const QColor& c) { backgroundStartColor_ = c; update(); }
    void setBackgroundEndColor(const QColor& c) { backgroundEndColor_ = c; update(); }
    void setBarStartColor(const QColor& c) { barStartColor_ = c; update(); }
    void setBarEndColor(const QColor& c) { barEndColor_ = c; update(); }

    // (value - minimum) / (maximum - minimum) kept within 0..1; 0 for an empty range.
    double filledFraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor backgroundStartColor_ = QColor::fromRgbF(0.36f, 0.36f, 0.36f);
    QColor backgroundEndColor_ = QColor::fromRgbF(0.263f, 0.263f, 0.263f);
    QColor barStartColor_ = QColor::fromRgbF(1.0f, 0.165f, 0.0f);
    QColor barEndColor_ = QColor::fromRgbF(0.9f, 0.148f, 0.0f);
};

}  // namespace qb
