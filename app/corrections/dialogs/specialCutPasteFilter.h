#pragma once
// The window of check boxes in which the user chooses which groups of a copied clip's settings
// a paste applies. It keeps no state beyond its boxes and never touches a clip: the owner
// listens to its two buttons and asks it to filter the copied set.

#include "libs/corrections/PasteFilter.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

class QCheckBox;
class QPushButton;

namespace qb::corrections {

class specialCutPasteFilter : public QDialog {
    Q_OBJECT
public:
    // The boxes by name, in the order they are declared (and shown).
    static constexpr const char* kBoxes[] = {
        "workspaceCurves", "look",       "debayer",    "framing",  "localOverlays", "eyeView",
        "bothEyes",        "leftDelta",  "rightDelta", "orientation", "flips",      "zoom",
        "horizontal",      "vertical",   "floatingWindows", "whiteBalance", "primaries", "exposure",
        "contrast",        "saturation", "lift",       "gamma",    "gain"};

    // `function` names the action ("Paste"): the action button's title and the window's,
    // "<function> Filter". Every box starts on.
    explicit specialCutPasteFilter(const QString& function, QWidget* parent = nullptr);

    QCheckBox* box(const std::string& name) const;
    QPushButton* actionButton() const { return action_; }
    QPushButton* cancelButton() const { return cancel_; }

    PasteFilterChoices choices() const;
    // The copied set reduced to the chosen groups.
    EyeMetadataSet filterMetadata(const EyeMetadataSet& copied) const;
    // The same for a copied set as it travels on the clipboard (property-list data); nothing, with
    // the user told and `error` set, when the data is not a property list of a metadata set.
    std::optional<EyeMetadataSet> filterPasted(std::span<const std::uint8_t> copiedSet, std::string& error);

public slots:
    void setAllPressed();
    void resetAllPressed();
    void eyeSettingsSetEnable(bool enable);

signals:
    void specialActionPressed(qb::corrections::specialCutPasteFilter* filter);
    void specialCancelPressed(qb::corrections::specialCutPasteFilter* filter);

private:
    bool on(const char* name) const;
    void set(std::initializer_list<const char*> names, bool state);
    void eyeBoxChanged(const char* changed);

    QPushButton* action_;
    QPushButton* cancel_;
};

}  // namespace qb::corrections
