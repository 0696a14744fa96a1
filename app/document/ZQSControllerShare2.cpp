#include "app/document/ZQSController.h"

#include "app/import/ZQSImportItem.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "ui_ZQSProjectDocument.h"

#include <QFont>

// Document state

qb::transcode::ConversionPluginClass* ZQSController::activatePlugin(const std::string& bundle)
{
    return qb::ZQSImportItem::activatePlugin(bundle);
}

// A drag on a slider is one change: automatic undo pushes wait for its end.
void ZQSController::handleZVSliderMouseDn() { _autoPushingUndoState = false; }

void ZQSController::handleZVSliderMouseUp()
{
    _autoPushingUndoState = true;
    if (monitorState != 2 && UIControl) UIControl->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

// During a drag the rescan waits for the mouse-up above.
void ZQSController::handleScanPlayListAndUpdatePlayListPropertiesAsNeeded()
{
    if (_autoPushingUndoState && UIControl) UIControl->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

void ZQSController::handleSuspendAutoPushingUndoState() { _autoPushingUndoState = false; }

void ZQSController::handleResumeAutoPushingUndoState() { _autoPushingUndoState = true; }

// The template line of the edit room: grey labels, white values; the values are shown as text.
void ZQSController::displayTemplateDescription()
{
    const auto text = [this](const char* key) { return _templateReference.value(key).toString().trimmed(); };
    QString html;
    const auto add = [&html](const QString& label, const QString& value) {
        html += QStringLiteral("<span style=\"color:#666666\">%1</span><span style=\"color:#ffffff\">%2</span>")
                    .arg(label.toHtmlEscaped().replace(QChar(' '), QStringLiteral("&nbsp;")), value.toHtmlEscaped());
    };
    add(QStringLiteral("TEMPLATE: "), text("TemplateName"));
    const QString song = text("SongTitle"), artist = text("ArtistName"), genre = text("Genre");
    if (!song.isEmpty() && !artist.isEmpty())
        add(QStringLiteral("  MUSIC: "), QStringLiteral("%1 BY %2").arg(song, artist));
    else if (!song.isEmpty())
        add(QStringLiteral("  MUSIC: "), song);
    else if (!artist.isEmpty())
        add(QStringLiteral("  MUSIC BY: "), artist);
    if (!genre.isEmpty()) add(QStringLiteral("  GENRE: "), genre);
    QLabel* field = ui_->_templateDescription;
    QFont font(QStringLiteral("PFDinTextPro-Regular"));
    font.setPointSize(10);
    field->setFont(font);
    field->setTextFormat(Qt::RichText);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setText(html);
}
