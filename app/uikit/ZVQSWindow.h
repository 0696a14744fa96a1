#pragma once
// A top-level window that can be told to let itself be placed partly off screen, and a floating
// panel that remembers which correction panel it shows.

#include <QWidget>

namespace qb {

class ZVQSWindow : public QWidget {
    Q_OBJECT
public:
    explicit ZVQSWindow(QWidget* parent = nullptr) : QWidget(parent, Qt::Window) {}

    bool constrainingToScreenSuspended() const { return suspended_; }
    void setConstrainingToScreenSuspended(bool suspended) { suspended_ = suspended; }
    // The proposed frame as is while suspended; otherwise moved (and if need be shrunk) to lie
    // within `screen`.
    QRect constrainFrameRect(const QRect& frame, const QRect& screen) const;

private:
    bool suspended_ = false;
};

class ZVQSSettingPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZVQSSettingPanel(QWidget* parent = nullptr) : QWidget(parent, Qt::Tool) {}
    // Index of the correction panel whose content this panel shows.
    int sourcePanel() const { return sourcePanel_; }
    void setSourcePanel(int index) { sourcePanel_ = index; }

private:
    int sourcePanel_ = 0;
};

}  // namespace qb
