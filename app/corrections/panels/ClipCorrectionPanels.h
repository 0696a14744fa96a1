#pragma once
// The correction panels of a codec clip: 3D, white balance, primaries, framing, look, and the
// smaller debayer, workspace and eye-choice panels. Each adds to its form the formats of its
// value fields, the styles of its titles, the narrowing of its slider rows, its height rule and
// its buttons; the values themselves live in the clip state and reach the controls by binding.

#include "expandablePanel.h"

#include "libs/metadata/LookFileRef.h"
#include "platform/notify/NotificationCenter.h"

#include <vector>

class QComboBox;

namespace qb::panels {

// Posted with a LookFileRef as its object when a look was imported.
inline constexpr const char* kLookFileImportedNotification = "PalisadeLookFileImported";

class expandable3DCorrections : public expandablePanel {
    Q_OBJECT
public:
    using expandablePanel::expandablePanel;
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
    void squeezeIfNeeded() override;
    void buttonPressed(QObject* sender) override;
};

class expandableWB : public expandablePanel {
    Q_OBJECT
public:
    using expandablePanel::expandablePanel;
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
    void squeezeIfNeeded() override;
    void buttonPressed(QObject* sender) override;
};

class expandablePrimaries : public expandablePanel {
    Q_OBJECT
public:
    using expandablePanel::expandablePanel;
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
    void squeezeIfNeeded() override;
    void buttonPressed(QObject* sender) override;
};

// Panels that only make sense while both eyes are edited together.
class expandableBothEyesPanel : public expandablePanel {
    Q_OBJECT
public:
    using expandablePanel::expandablePanel;
    double panelHeight() override;
};

class expandableFraming : public expandableBothEyesPanel {
    Q_OBJECT
public:
    using expandableBothEyesPanel::expandableBothEyesPanel;
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
    void squeezeIfNeeded() override;
    void buttonPressed(QObject* sender) override;
};

class expandableDebayer : public expandableBothEyesPanel {
    Q_OBJECT
public:
    using expandableBothEyesPanel::expandableBothEyesPanel;
};

class expandableLook : public expandableBothEyesPanel {
    Q_OBJECT
public:
    using expandableBothEyesPanel::expandableBothEyesPanel;
    // The list comes from the looks folder (the codec's "LUTsPath" preference, or its default).
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
    // The same from a folder of the caller's.
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType,
                     const std::filesystem::path& looksFolder);

    const std::vector<LookFileRef>& lookReferences() const { return lookFileReferences_; }
    // The look of the menu's selected item; nothing without a selection.
    std::optional<LookFileRef> selectedLook() const;
    void selectLookAt(int index);
    void lookFileAdded(const LookFileRef& look);

private:
    void rebuildMenu();

    std::vector<LookFileRef> lookFileReferences_;
    platform::ScopedObserver lookImported_;
};

class expandableWorkspace : public expandablePanel {
    Q_OBJECT
public:
    using expandablePanel::expandablePanel;
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
    void squeezeIfNeeded() override;
    double panelHeight() override;
    const std::vector<QLineEdit*>& matrixFields() const { return matrixFields_; }

private:
    std::vector<QLineEdit*> matrixFields_;
};

class threeDControl : public expandablePanel {
    Q_OBJECT
public:
    using expandablePanel::expandablePanel;
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
};

}  // namespace qb::panels
