/*
 * Shows the details of one conversion in a small tool window. The constructor builds a form of
 * plain-text labels, and setConvertItem fills them from an item or empties them when there is
 * none. setHidden shows or hides the window without touching what the labels hold.
 */
#include "app/uikit/WorkQueHUDController.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>

namespace qb {

// 2 and any number not listed give "Medium", so an unknown setting still shows a name.
QString encodeQualityName(int quality)
{
    switch (quality) {
    case 1: return QStringLiteral("Low");
    case 3: return QStringLiteral("High");
    case 4: return QStringLiteral("FS1");
    case 5: return QStringLiteral("FS2");
    default: return QStringLiteral("Medium");
    }
}

WorkQueHUDController::WorkQueHUDController(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(tr("Conversion Details"));
    // Appearing must not take the keyboard from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* form = new QFormLayout(this);
    auto row = [&](const QString& label) {
        auto* value = new QLabel(this);
        value->setTextFormat(Qt::PlainText);  // file names are shown as they are, never as markup
        form->addRow(label, value);
        return value;
    };
    inTC = row(tr("In:"));
    outTC = row(tr("Out:"));
    sourceFile = row(tr("Source:"));
    // The second source line has no caption, so it reads as a continuation of the one above; it is
    // made by hand because row() would not suit a line that is shown only for 3D items.
    sourceFile2 = new QLabel(this);
    sourceFile2->setTextFormat(Qt::PlainText);
    form->addRow(QString(), sourceFile2);
    sourceSize = row(tr("Source size:"));
    sourceRate = row(tr("Source rate:"));
    destinationFile = row(tr("Destination:"));
    destSize = row(tr("Size:"));
    destRate = row(tr("Rate:"));
    destFlipped = row(tr("Flipped:"));
    destQuality = row(tr("Quality:"));
    sourceFile2->hide();
}

void WorkQueHUDController::setHidden(bool hidden)
{
    if (hidden) {
        hide();
    } else {
        show();
        raise();
    }
    visible_ = !hidden;
}

void WorkQueHUDController::setConvertItem(const std::optional<ConvertItemDetails>& item)
{
    if (!item) {
        for (QLabel* l : {inTC, outTC, sourceFile, sourceFile2, destinationFile, sourceSize, sourceRate, destSize,
                          destRate, destFlipped, destQuality})
            l->clear();
        sourceFile2->hide();
        return;
    }
    inTC->setText(item->inTC);
    outTC->setText(item->outTC);
    sourceFile->setText(QFileInfo(item->sourceRightPath).fileName());
    // The right path is shown for every item, the left one only for 3D. Setting an empty text
    // otherwise removes the name left by an earlier 3D item.
    sourceFile2->setText(item->sourceIs3D ? QFileInfo(item->sourceLeftPath).fileName() : QString());
    sourceFile2->setVisible(item->sourceIs3D);
    // Two decimals: a rate of 24000/1001 shows as "23.98".
    sourceRate->setText(QString::asprintf("%2.2f", item->sourceFrameRate));
    sourceSize->setText(QString::asprintf("%dx%d", item->sourceWidth, item->sourceHeight));
    destinationFile->setText(QFileInfo(item->destinationPath).fileName());
    destSize->setText(QString::asprintf("%dx%d", item->width, item->height));
    destRate->setText(QString::asprintf("%2.2f", item->frameRate));
    destFlipped->setText(item->flipThumbnail ? QStringLiteral("YES") : QStringLiteral("NO"));
    destQuality->setText(encodeQualityName(item->encodeQuality));
}

}  // namespace qb
