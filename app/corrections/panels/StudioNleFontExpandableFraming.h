#pragma once
// The title panel: the text of a storyboard title, its font (family and style in the panel's
// font chooser, size from a list of point sizes, a field or a stepper), fill colour, outline,
// backplate, and the opacity, fade, kerning, baseline and parallax rows. A title stores its
// font as a file, a PostScript name and a pixel height; the user sees names and points.

#include "expandablePanel.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QFontComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace qb::panels {

inline constexpr const char* kZorviQuorbeamStudioDefaultTitleFont = "arial black";
inline constexpr float kZorviQuorbeamStudioDefaultFontSizeInPoints = 72.0f;
inline constexpr float kZorviQuorbeamStudioDefaultDisplaySizeInPoints = 14.0f;
inline constexpr float kZorviQuorbeamStudioDefaultPixelWidthOutline = 10.0f;

// The point sizes the size list offers.
const std::vector<QString>& titlePointSizes();

class StudioNleFontExpandableFraming : public expandablePanel {
    Q_OBJECT
public:
    // Asks the user for a colour (the initial one, whether alpha may be chosen); nothing when
    // cancelled. The application's default is QColorDialog.
    using ColorChooser = std::function<std::optional<QColor>(const QColor& initial, bool withAlpha)>;

    using expandablePanel::expandablePanel;
    ~StudioNleFontExpandableFraming() override;
    bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType) override;
    void setContent(PanelContent* content) override;
    void squeezeIfNeeded() override;

    void setColorChooser(ColorChooser chooser) { colorChooser_ = std::move(chooser); }

    // Loads font, size, outline and colours from the content.
    void checkForExistingDataInAEPL();
    // The chooser (family, style, sizes) comes up showing the current font.
    void changeFontClicked();
    // The family and style chosen in the font chooser, at the panel's size.
    void changeFont(const QFont& face);
    void makeFontDescriptionString();
    void updateTTCFontWarningString();

    void setFontPanelPointSize(float size);
    void chooseClosestFontSizeTableSelection(float size);
    void fontSizeEditFinished();
    void fontSizeStepperChanged();
    void fontSizeTableSelectionChanged();
    bool updateFontSizeToAEPL(float size);

    void outlineCheckboxClicked();
    void resetOutlineWidthToDefaultClicked();
    void adjustOutlineUIVisibility();
    void adjustBackplateUIVisibility();
    void adjustAuxilliaryUIVisibility();
    void useBackplateOpacityClicked();
    void fontColorWellClicked();
    void outlineColorWellClicked();
    void backplateColorWellClicked();

    // Row resets by plain tag: 0 opacity, 1 fade in, 2 fade out, 3 kerning, 4 baseline, 6 parallax.
    void buttonClicked(int tag);
    void safeRefresh();

    const std::optional<QFont>& usersChosenFont() const { return usersChosenFont_; }
    float usersChosenFontSize() const { return usersChosenFontSize_; }
    float usersChosenOutlineSize() const { return usersChosenOutlineSize_; }
    const QString& usersText() const { return usersText_; }
    // The title's stored font name when no installed font answers to it, else empty.
    const QString& missingFontName() const { return missingFontName_; }
    QWidget* fontPanel() const { return fontPanel_; }

private:
    void titleStringChanged();
    void textDidChange();
    // The font a title's stored name and height stand for; the default face when it has none.
    void loadFontFromContent();
    QFont faceAt(float points) const;
    void setWellColor(QWidget* well, const QColor& color);
    std::optional<QColor> contentColor(const char* key) const;
    void chooseColor(const char* key, QWidget* well, bool withAlpha);

    QWidget* fontPanel_ = nullptr;
    QFontComboBox* familyChooser_ = nullptr;
    QComboBox* styleChooser_ = nullptr;
    QListWidget* sizeList_ = nullptr;
    QPlainTextEdit* textView_ = nullptr;
    std::optional<QFont> usersChosenFont_;
    // The stored font name that names no installed font; empty when the title's font is here.
    QString missingFontName_;
    float usersChosenFontSize_ = kZorviQuorbeamStudioDefaultFontSizeInPoints;
    float usersChosenOutlineSize_ = 0;
    QString usersText_;
    QMetaObject::Connection titleObservation_;
    ColorChooser colorChooser_;
    bool showingTitle_ = false;
};

}  // namespace qb::panels
