#pragma once
// The check box in a panel's title bar: its box switches the section on or off, while a click on
// its text (the section's name) opens or closes the section, as a click on a title bar does.

#include <QCheckBox>

namespace qb::panels {

class SectionEnableBox : public QCheckBox {
    Q_OBJECT
public:
    explicit SectionEnableBox(QWidget* parent = nullptr);

signals:
    // A press and release on the name.
    void titleClicked();

protected:
    bool hitButton(const QPoint& pos) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect indicatorRect() const;
    bool titlePressed_ = false;
};

}  // namespace qb::panels
