#pragma once
// The dialog that names a new preset and chooses which groups of the clip's settings it
// applies. Every value of the clip is kept in the preset; only the group flags change.

#include "libs/common/Value.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qb::corrections {

class PresetFilterController : public QDialog {
    Q_OBJECT
public:
    // The check box of each group flag, in the order they are shown.
    static constexpr const char* kGroupFlags[] = {"applyCurves", "apply3DCorrections", "applyWB", "applyPrimaries",
                                                  "applyLooks",  "applyFraming",       "applyVignette"};

    // `clipSettings` is the clip's preset dictionary; each box starts as its flag there (off
    // when absent).
    explicit PresetFilterController(Dictionary clipSettings, QWidget* parent = nullptr);

    // Runs the dialog; 1 when the user confirmed with a name.
    int runModal();

    QCheckBox* groupBox(const std::string& flag) const;
    QLineEdit* nameField() const { return name_; }
    QPushButton* okButton() const { return ok_; }

    bool goodName() const;
    std::string presetName() const;
    // The clip's settings with the seven flags as the boxes say.
    Dictionary filteredPreset() const;

private:
    Dictionary settings_;
    QLineEdit* name_;
    QPushButton* ok_;
};

}  // namespace qb::corrections
