#pragma once
// The movie export's options view, the accessory of its file panel: a preset, and under it
// size, frame rate, codec, quality and (for stereo sources) a 3D mode. Item data of the pop-ups
// and ids of the codec buttons are the tags of the export tables.

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace qb::document {

class ExportOptionsView : public QWidget {
    // Found by type among the file panel's widgets.
    Q_OBJECT

public:
    explicit ExportOptionsView(QWidget* parent = nullptr);

    // The slider holds tenths: H.264 qualities such as 1.5 Mbit/s are not whole.
    static constexpr int kSliderSteps = 10;
    double quality() const;
    void setQuality(double quality);

    QLabel* presetLabel;
    QComboBox* presetOptions;
    QLabel* sizeLabel;
    QComboBox* sizeOptions;
    QLabel* frameRateLabel;
    QComboBox* frameRate;
    QLabel* encodeLabel;
    QButtonGroup* encodeOption;
    QRadioButton* encodeH264;
    QRadioButton* encodeIntermediate;
    QLabel* qualityLabel;
    QSlider* qualitySlider;
    QLabel* qualityText;
    QLabel* qualityMbps;
    QLabel* qualityLowLabel;
    QLabel* qualityMedLabel;
    QLabel* qualityHighLabel;
    QLabel* qualityMedProLabel;
    QLabel* qualityHighProLabel;
    QLabel* qualityFS1Label;
    QLabel* qualityFS2Label;
    QLabel* title3D;
    QComboBox* options3D;
    // Shown when the movie is written at another frame rate than the source plays at.
    QLabel* rateChange;
    QLabel* clipDuration;
    QLabel* fileSize;
};

// Selects the item whose data is `tag`; false when none has it.
bool selectTag(QComboBox* box, int tag);
// The selected item's tag; 0 for none.
int selectedTag(const QComboBox* box);

}  // namespace qb::document
