// The launch window and its three tiles.
#include "app/shell/LaunchWindowController.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

#include "app/shell/PreferencesWindowController.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZQSGradientWindow.h"
#include "app/uikit/ZQSLayoutButton.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::shell {

namespace {

const QColor kTileStart = QColor::fromRgbF(0.196f, 0.698f, 0.898f);
const QColor kTileEnd = QColor::fromRgbF(0.05f, 0.482f, 0.737f);
// Room for the fixed places of a tile's title and description.
constexpr QSize kTileSize(500, 70);

// A tile inside a panel of its own, as the window's panels are laid out.
ZQSLayoutButton* tileIn(ZQSGradientWindow* panel, const QString& title) {
  auto* tile = new ZQSLayoutButton(title, panel);
  tile->setFixedSize(kTileSize);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(tile);
  return tile;
}

// The tiles' frames are fixed in pixels and sized for text of 14 where a point is one pixel:
// the tiles' texts take that size in pixels, so that title and description fit their places.
QFont tileFont(const char* postScriptName) {
  QFont font = studioFont(QString::fromLatin1(postScriptName), 14);
  font.setPixelSize(14);
  return font;
}

}  // namespace

LaunchWindowController& LaunchWindowController::sharedInstance() {
  static LaunchWindowController* controller = new LaunchWindowController;  // kept for the run
  return *controller;
}

LaunchWindowController::LaunchWindowController()
    : _headerPanel(new ZQSGradientWindow(this)),
      _mainPanel(new ZQSGradientWindow(this)),
      _footerPanel(new ZQSGradientWindow(this)),
      _headerTitle(new QLabel(tr("Welcome"), _headerPanel)),
      _importPanel(new ZQSGradientWindow(_mainPanel)),
      _importClips(tileIn(_importPanel, tr("Import and Convert"))),
      _editPanel(new ZQSGradientWindow(_mainPanel)),
      _editClips(tileIn(_editPanel, tr("Edit"))),
      _udatePanel(new ZQSGradientWindow(_mainPanel)),
      _updateDevices(tileIn(_udatePanel, tr("Devices"))),
      _closeButton(new ZQSGradientButton(tr("Close"), _footerPanel)),
      _doNotShow(new QCheckBox(tr("Do not show this window again"), _footerPanel)) {
  setWindowTitle(tr("Welcome"));
  setModal(true);
  useStudioBackground(this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(_headerPanel);
  outer->addWidget(_mainPanel);
  outer->addWidget(_footerPanel);

  auto* header = new QHBoxLayout(_headerPanel);
  header->setContentsMargins(24, 14, 24, 14);
  header->addWidget(_headerTitle);

  auto* tiles = new QVBoxLayout(_mainPanel);
  tiles->setContentsMargins(18, 12, 18, 12);
  tiles->setSpacing(8);
  for (ZQSGradientWindow* panel : {_importPanel, _editPanel, _udatePanel}) tiles->addWidget(panel);

  auto* footer = new QHBoxLayout(_footerPanel);
  footer->setContentsMargins(24, 10, 24, 10);
  footer->addWidget(_doNotShow);
  footer->addStretch();
  footer->addWidget(_closeButton);
  _closeButton->setMinimumSize(90, 26);
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  const std::pair<ZQSGradientButton*, int> tagged[] = {
      {_importClips, kImportTag}, {_editClips, kEditTag}, {_updateDevices, kDevicesTag}, {_closeButton, kClosedTag}};
  for (const auto& [button, tag] : tagged) {
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, choice = tag] { buttonPressed(choice); });
  }

  // Checked means the window is not wanted: the setting says whether to show it.
  connect(_doNotShow, &QCheckBox::toggled, this,
          [](bool checked) { QSettings().setValue(QString::fromLatin1(kShowLaunchWindowKey), !checked); });

  windowDidLoad();
}

void LaunchWindowController::windowDidLoad() {
  ZVQSTextFieldUtilities::setTextFieldColor(_headerTitle, QColor(Qt::white),
                                            studioFont(QStringLiteral("PFDinTextPro-Regular"), 28));
  const QFont medium = studioFont(QStringLiteral("PFDinTextPro-Medium"), 14);
  const std::pair<ZQSLayoutButton*, QString> tiles[] = {
      {_importClips, tr("Trim and convert photos and videos.")},
      {_editClips, tr("Enhance your converted clips.")},
      {_updateDevices, tr("Update your cameras and set up your accessories.")},
  };
  for (const auto& [tile, text] : tiles) {
    tile->SetStartingColor(kTileStart);
    tile->SetEndingColor(kTileEnd);
    tile->setImageXOffset(28);
    StyledText styled = ZVQSTextFieldUtilities::attributedStringFrom(text, QColor(Qt::white),
                                                                     tileFont("PFDinTextPro-Regular"), Qt::AlignLeft);
    // The description's frame is two lines high: a text longer than its width goes on to
    // the second line rather than being cut.
    styled.lineBreak = LineBreak::WordWrap;
    tile->setDescriptionText(styled);
    tile->setTitleFrame(QRectF(90, 27, 200, 17));
    tile->setDescriptionFrame(QRectF(250, 18, 240, 34));
    ZVQSTextFieldUtilities::setButtonTextColor(tile, Qt::white, Qt::white, tileFont("PFDinTextPro-Medium"), false);
  }
  _closeButton->SetStartingColor(kTileStart);
  _closeButton->SetEndingColor(kTileEnd);
  ZVQSTextFieldUtilities::setButtonTextColor(_closeButton, Qt::white, Qt::white, medium, false);
  ZVQSTextFieldUtilities::setButtonTextColor(_doNotShow, Qt::white, Qt::white, medium, false);
}

void LaunchWindowController::showStoredChoice() {
  // The preferences window edits the same setting: read it each time the window comes up.
  const QSignalBlocker quiet(_doNotShow);
  _doNotShow->setChecked(!QSettings().value(QString::fromLatin1(kShowLaunchWindowKey), true).toBool());
}

int LaunchWindowController::runModal() {
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  showStoredChoice();
  const int tag = exec();
  closeWindow();
  return tag;
}

void LaunchWindowController::buttonPressed(int tag) { done(tag); }

void LaunchWindowController::closeWindow() {
  // Put away from outside during a modal run, the run ends without a choice rather than with
  // the previous run's answer.
  if (isVisible()) done(kClosedTag);
}

void LaunchWindowController::orderFront() {
  setAttribute(Qt::WA_ShowWithoutActivating);
  if (!isVisible()) showStoredChoice();
  show();
  raise();
}

void LaunchWindowController::reject() { done(kClosedTag); }

void LaunchWindowController::closeEvent(QCloseEvent* event) {
  if (!delegate_) {
    QDialog::closeEvent(event);
    return;
  }
  // With a delegate the close box only tells it and puts the window away; a modal run ends
  // with the same answer, so its caller is not left waiting.
  event->ignore();
  const LaunchWindowDelegate delegate = delegate_;  // a copy: the delegate may replace itself
  delegate(kClosedTag);
  done(kClosedTag);
}

}  // namespace qb::shell
