#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"
#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/corrections/panels/expandablePanel.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "app/uikit/ZorviStudioTemplate.h"
#include "app/utilities/ZV_Plist_State_Parser.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <QFont>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>

ZQSController::ZQSController(QObject* parent)
    : QObject(parent), window_(std::make_unique<QMainWindow>()), ui_(std::make_unique<Ui::ZQSProjectDocument>())
{
    ui_->setupUi(window_.get());
    ui_->_tutorialWindow->hide();
    _conversionTableMenu = new QMenu(window_.get());
    _conversionTableMenu->setObjectName("_conversionTableMenu");
    _importTableMenu = new QMenu(window_.get());
    _importTableMenu->setObjectName("_importTableMenu");
}

ZQSController::~ZQSController() = default;
