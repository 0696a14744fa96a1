#pragma once
// The import page's advanced conversion settings: output size and rate, and the picture filters,
// shown as a sheet over the project window. The document reads and applies it.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

class AdvancedSettingsSheet : public QDialog {
    Q_OBJECT
public:
    // The role under which a rate item names the action it stands for.
    static constexpr int kActionRole = Qt::UserRole + 1;
    static constexpr const char* kSlowRateAction = "setSlowRate:";

    explicit AdvancedSettingsSheet(QWidget* parent = nullptr);

    QCheckBox* applyToFuture;
    QCheckBox* removeFisheye;
    QCheckBox* force16_9;
    QCheckBox* canon601Source;
    QCheckBox* filter420To422;
    QCheckBox* deInterlace;
    QCheckBox* preserveHorizontalFov;
    // Items carry their tag as data.
    QComboBox* frameRateChange;
    QComboBox* imageResize;
    QPushButton* ok;
    QPushButton* cancel;
};
