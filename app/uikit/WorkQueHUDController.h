#pragma once
// The details panel of the conversion job in hand: in and out time codes, source and
// destination files, sizes, rates, flip and quality.

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;

namespace qb {

// What the panel shows of a conversion job.
struct ConvertItemDetails {
    QString inTC, outTC;
    QString sourceRightPath, sourceLeftPath;  // the left one only for a stereo source
    bool sourceIs3D = false;
    double sourceFrameRate = 0;
    int sourceWidth = 0, sourceHeight = 0;
    QString destinationPath;
    int width = 0, height = 0;
    double frameRate = 0;
    bool flipThumbnail = false;
    int encodeQuality = 2;  // 1 Low, 2 Medium, 3 High, 4 FS1, 5 FS2
};

class WorkQueHUDController : public QDialog {
    Q_OBJECT
public:
    explicit WorkQueHUDController(QWidget* parent = nullptr);

    // YES hides the panel; NO shows it without taking the focus.
    void setHidden(bool hidden);
    bool isPanelVisible() const { return visible_; }
    // Fills the values; nothing empties them all and hides the second source file.
    void setConvertItem(const std::optional<ConvertItemDetails>& item);

    QLabel* inTC;
    QLabel* outTC;
    QLabel* sourceFile;
    QLabel* sourceFile2;
    QLabel* destinationFile;
    QLabel* sourceSize;
    QLabel* sourceRate;
    QLabel* destSize;
    QLabel* destRate;
    QLabel* destFlipped;
    QLabel* destQuality;

private:
    bool visible_ = false;
};

// "Low", "Medium", "High", "FS1", "FS2"; any other value reads "Medium".
QString encodeQualityName(int quality);

}  // namespace qb
