#pragma once
// The forms of the panels, by name, and the pieces they are laid out from. Controls sit at
// fixed places in a box 300 wide, as the rows narrow themselves when a scroller takes room;
// each control is named like the outlet its panel class looks up.

#include "expandablePanel.h"

#include <QString>

#include <utility>
#include <vector>

class QAbstractSlider;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qb::panels {

// The builder of a built-in form; empty for an unknown name.
expandablePanel::FormBuilder builtInForm(const QString& nibName);
// A slider's positions per unit of its (transformed) value.
double sliderScale(const QAbstractSlider* slider);

inline constexpr int kFormWidth = 300;

struct RowSpec {
    const char* title;
    const char* key;
    double minimum;
    double maximum;
    const char* slider;
    const char* text;  // null: a row without a value field
    const char* stepper;
    const char* reset;
    int resetTag;
    const char* transformer = nullptr;  // the slider's range is in transformed units
    const char* format = "0.000;-0.000";
    bool gradientSlider = false;
    double scale = 1000;
};

class PanelForm {
public:
    PanelForm(expandablePanel& panel, const QString& title, const char* enableKey);

    void row(const RowSpec& spec);
    // Controls on the current line, left to right.
    QLabel* label(const char* name, const QString& text, int width);
    QPushButton* button(const char* name, const QString& title, int tag, int width);
    QCheckBox* check(const char* name, const QString& title, const char* key, int width);
    QButtonGroup* matrix(const char* name, const std::vector<std::pair<QString, int>>& cells, const char* key,
                         int offset = 0, int cellWidth = 60);
    QComboBox* popup(const char* name, const char* key, const std::vector<std::pair<QString, qlonglong>>& items,
                     int width);
    QLineEdit* field(const char* name, int width);
    // Any widget on the current line; a taller one makes its line taller.
    QWidget* widget(QWidget* w, const char* name, int width, int height);
    // The keyframe line: previous, add, remove, next, clear, and the switch of the group's list.
    void keyframes(int group, int previous, int add, int remove, int next, int clear, const char* haveKey);
    void newLine();
    // Sets the box height; true.
    bool finish();

    QWidget* box() const;
    expandablePanel& panel() { return panel_; }

private:
    template <class T>
    T* place(T* widget, const char* name, int width, int height = 20);

    expandablePanel& panel_;
    int x_ = 6;
    int y_ = 24;
    bool lineUsed_ = false;
    int extraHeight_ = 0;
};

}  // namespace qb::panels
