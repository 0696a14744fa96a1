#include "app/document/ZQSController.h"

#include "facade/QBObjCMediaPlayer.h"

#include <QMainWindow>

// Colour databases: the least of the clip-setting refresh the database switch needs.
void ZQSController::refreshMedia(QObject*, const QString&)
{
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
    _modified = true;
    window_->setWindowModified(true);
}
