#pragma once
// The import page's advanced conversion settings: output size, rate and quality, the picture
// filters and frame skipping, shown as a sheet over the project window. Menu items carry their
// tag as data; the document reads the sheet into ImportSettings and fills it from them.

#include "app/document/ImportSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

class AdvancedSettingsSheet : public QDialog {
    Q_OBJECT
public:
    // The role under which a rate item names the action it stands for.
    static constexpr int kActionRole = Qt::UserRole + 1;
    static constexpr const char* kSlowRateAction = "setSlowRate:";

    explicit AdvancedSettingsSheet(QWidget* parent = nullptr);

    // The choices the controls show (an unknown tag reads as -1), and the controls set to them.
    qb::ImportSettings settings() const;
    void showSettings(const qb::ImportSettings& settings);
    // The tag-0 items name the source: "Source (1920x1080)", "Source (29.97p)".
    void setSourceTitles(int width, int height, double rate);

    QCheckBox* applyToFuture;
    QCheckBox* removeFisheye;
    QCheckBox* force16_9;
    QCheckBox* canon601Source;
    QCheckBox* filter420To422;
    QCheckBox* deInterlace;
    QCheckBox* preserveHorizontalFov;
    QComboBox* frameRateChange;
    QComboBox* imageResize;
    QSlider* encodeQuality;  // 1 to 5
    // Keep one frame in N: N as text and, on the slider, as hundredths of its base-10 logarithm.
    QCheckBox* skipFramesOnConversion;
    QCheckBox* blendFamesOnSkip;
    QLineEdit* frameSkipText;
    QSlider* frameSkipSlider;
    QPushButton* ok;
    QPushButton* cancel;

private:
    void skipTextEdited();
    void skipSliderMoved(int value);
};
