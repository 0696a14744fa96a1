// The preferences window and the defaults of the application's settings.
#include "app/shell/PreferencesWindowController.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QSettings>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include "app/shell/ZVQSApplication.h"
#include "app/uikit/KeyboardFocus.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZQSGradientPopupButton.h"
#include "app/uikit/ZQSGradientWindow.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::shell {

namespace {

// The position matters: the constructor adds one pop-up item for each value in this order, so the
// pop-up's index is also the index here.
constexpr std::array<double, 4> kQuickValues = {0.065, 0.033, 0.025, 0.01};
// Also the second quick value, so a fresh setting shows as a quick choice rather than as no
// choice.
constexpr double kDefaultAdjustment = 0.033;

QString key(const char* name) { return QString::fromLatin1(name); }

// An absent setting gives an invalid variant, which toBool alone would turn into false; the check
// keeps it apart from a stored false.
bool storedBool(const char* name, bool otherwise) {
  const QVariant v = QSettings().value(key(name));
  return v.isValid() ? v.toBool() : otherwise;
}

// Reads text in the C locale, the one adjustmentText writes in. Surrounding spaces are dropped,
// and an infinity or not-a-number is refused even when it parses.
std::optional<double> parsedAdjustment(const QString& text) {
  bool ok = false;
  const double value = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Goes through text, so a number kept as a double and one read back from a settings file as a
// string are treated alike. Absent and unreadable values both come back empty.
std::optional<double> storedAdjustment() {
  const QVariant v = QSettings().value(key(kDefaultHorizontalAdjustmentKey));
  if (!v.isValid()) return std::nullopt;
  return parsedAdjustment(v.toString());
}

// Shortest text that reads back as the same value ("0.033", not "0.033000000000000002").
QString adjustmentText(double value) { return QLocale::c().toString(value, 'g', 15); }

// The check boxes and the settings they edit, with what an absent setting shows.
struct CheckBoxSetting {
  // A pointer to the getter rather than to a box, so that the table can be constant and exist
  // before any window; it is applied as (this->*s.box)().
  QCheckBox* (ZVQSPreferencesController::*box)() const;
  const char* key;
  bool absent;
};

}  // namespace

// Writes a value only where the key is absent, so it can be repeated: a second run finds
// everything present, writes nothing and returns false.
bool registerPreferenceDefaults() {
  QSettings settings;
  bool wrote = false;
  const auto writeAbsent = [&](const char* name, const QVariant& value) {
    if (settings.contains(key(name))) return;
    settings.setValue(key(name), value);
    wrote = true;
  };
  writeAbsent(kUseTODForTimecodeKey, true);
  writeAbsent(kImportUseClipTimecodeKey, false);
  writeAbsent(kShowLaunchWindowKey, true);
  // The three horizontal settings go together when one of the two that matter is missing,
  // but only the missing ones are written: a stored adjustment is the user's own.
  if (!settings.contains(key(kHorizontalCustomKey)) || !settings.contains(key(kDefaultHorizontalAdjustmentKey))) {
    writeAbsent(kHorizontalCustomKey, false);
    // The device type alone does not bring the code here: with the other two stored, a missing
    // device type stays absent.
    writeAbsent(kDeviceTypeKey, 1);
    writeAbsent(kDefaultHorizontalAdjustmentKey, kDefaultAdjustment);
  }
  writeAbsent(kAutoStartConversionsKey, false);
  if (wrote) settings.sync();
  return wrote;
}

// Index 1 gives 0.033, while -1 and 4 give nothing. Callers use the empty answer to tell a quick
// choice from "Custom" or from no choice at all.
std::optional<double> quickHorizontalValue(int index) {
  if (index < 0 || index >= int(kQuickValues.size())) return std::nullopt;
  return kQuickValues[std::size_t(index)];
}

namespace {
// Where registerPreferenceDefaults writes a default for a key, the last column agrees with it. The
// last-clip and reel-name settings get none there, so for them this column alone decides what a
// first run shows.
const std::array<CheckBoxSetting, 6> kCheckBoxes = {{
    {&ZVQSPreferencesController::useTODTimecode, kUseTODForTimecodeKey, true},
    {&ZVQSPreferencesController::showClipTimecode, kImportUseClipTimecodeKey, false},
    {&ZVQSPreferencesController::autoFindLastClip, kAutoFindLastKey, false},
    {&ZVQSPreferencesController::useReelNameForDestination, kUseReelNameForDestinationKey, false},
    {&ZVQSPreferencesController::showLaunchWindow, kShowLaunchWindowKey, true},
    {&ZVQSPreferencesController::autoStartConversion, kAutoStartConversionsKey, false},
}};
}  // namespace

// The initialiser runs at the first call only and writes the absent defaults before the window is
// built. The application object must exist by then, because the controller is a widget.
ZVQSPreferencesController& ZVQSPreferencesController::sharedInstance() {
  static ZVQSPreferencesController* controller = [] {
    registerPreferenceDefaults();
    return new ZVQSPreferencesController;  // kept for the rest of the run
  }();
  return *controller;
}

// Builds the layout and connections once; the values are filled in by showStoredSettings at each
// run. The controls are children of _mainView, so it must be declared before them in the class, as
// members are initialised in declaration order.
ZVQSPreferencesController::ZVQSPreferencesController()
    : _mainView(new ZQSGradientWindow(this)),
      _useTODTimecode(new QCheckBox(tr("Use the time of day as time code of converted clips"), _mainView)),
      _showClipTimecode(new QCheckBox(tr("Use the clip's own time code on import"), _mainView)),
      _autoFindLastClip(new QCheckBox(tr("Find the last clip shown when coming back"), _mainView)),
      _useReelNameForDestination(new QCheckBox(tr("Name converted clips after their reel"), _mainView)),
      _showLaunchWindow(new QCheckBox(tr("Show the launch window"), _mainView)),
      _autoStartConversion(new QCheckBox(tr("Start queued conversions by themselves"), _mainView)),
      _defaultHorizontalTitle(new QLabel(tr("Default 3D horizontal adjustment:"), _mainView)),
      _defaultHorizontalAdjustment(new QLineEdit(_mainView)),
      _quickHorizontalChoice(new ZQSGradientPopupButton(_mainView)),
      _version(new QLabel(_mainView)),
      _logo(new QLabel(_mainView)),
      ok_(new ZQSGradientButton(tr("OK"), _mainView)),
      cancel_(new ZQSGradientButton(tr("Cancel"), _mainView)) {
  setWindowTitle(tr("Preferences"));
  setModal(true);
  useStudioBackground(this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_mainView);

  auto* layout = new QVBoxLayout(_mainView);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->addWidget(_logo);
  top->addStretch();
  top->addWidget(_version, 0, Qt::AlignBottom);
  layout->addLayout(top);
  layout->addSpacing(8);
  // A further check box needs a place here, in the tab chain below, in windowDidLoad's list and in
  // kCheckBoxes; without the last it would neither show nor store its setting.
  for (QCheckBox* box : {_useTODTimecode, _autoFindLastClip, _useReelNameForDestination, _showClipTimecode,
                         _showLaunchWindow, _autoStartConversion})
    layout->addWidget(box);
  // The program starts with the project window and never shows the launch window, so the box
  // would promise something that does not happen; the setting is kept for the launch window's own
  // "do not show" box.
  _showLaunchWindow->hide();
  layout->addSpacing(8);
  auto* horizontal = new QHBoxLayout;
  horizontal->addWidget(_defaultHorizontalTitle);
  horizontal->addWidget(_quickHorizontalChoice);
  horizontal->addWidget(_defaultHorizontalAdjustment);
  layout->addLayout(horizontal);
  layout->addSpacing(12);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(ok_);
  layout->addLayout(buttons);

  // Gives "0.065", "0.033", "0.025" and "0.01" at 0 to 3 and "Custom" at 4, the place
  // kCustomHorizontalChoice has to name.
  for (double value : kQuickValues) _quickHorizontalChoice->addItem(adjustmentText(value));
  _quickHorizontalChoice->addItem(tr("Custom"));
  _quickHorizontalChoice->setMinimumWidth(90);

  // Only plain numbers, read the same whatever the user's locale.
  auto* validator = new QDoubleValidator(_defaultHorizontalAdjustment);
  // The same locale as parsedAdjustment, so that the field and the code storing its text agree on
  // the decimal point.
  validator->setLocale(QLocale::c());
  validator->setNotation(QDoubleValidator::StandardNotation);
  _defaultHorizontalAdjustment->setValidator(validator);
  _defaultHorizontalAdjustment->setMaximumWidth(90);

  ok_->setMinimumWidth(90);
  cancel_->setMinimumWidth(90);
  // Return goes to OK; with its auto default off, Cancel does not take over that role when it gets
  // the focus.
  ok_->setDefault(true);
  cancel_->setAutoDefault(false);

  // Tab goes as the window reads, top to bottom, left to right (the members are made in another order).
  chainTabOrder({_useTODTimecode, _autoFindLastClip, _useReelNameForDestination, _showClipTimecode, _showLaunchWindow,
                 _autoStartConversion, _quickHorizontalChoice, _defaultHorizontalAdjustment, cancel_, ok_});

  connect(ok_, &QPushButton::clicked, this, [this] { handleOKCancel(kOKTag); });
  connect(cancel_, &QPushButton::clicked, this, [this] { handleOKCancel(kCancelTag); });
  // The activated signal comes from the user's choice only, so showStoredSettings can set the
  // index without running quickChoiceChange.
  connect(_quickHorizontalChoice, &QComboBox::activated, this, &ZVQSPreferencesController::quickChoiceChange);
  // A half-typed number cannot be kept: OK waits for one it can store.
  connect(_defaultHorizontalAdjustment, &QLineEdit::textChanged, this, [this] {
    // An empty field or a lone minus sign is not acceptable and holds OK back. A disabled field
    // never does, as its text was set by the code.
    ok_->setEnabled(!_defaultHorizontalAdjustment->isEnabled() || _defaultHorizontalAdjustment->hasAcceptableInput());
  });

  windowDidLoad();
}

void ZVQSPreferencesController::windowDidLoad() {
  const QFont regular = studioFont(QStringLiteral("PFDinTextPro-Regular"), 14);
  for (QCheckBox* box : {_useTODTimecode, _autoFindLastClip, _useReelNameForDestination, _showClipTimecode,
                         _showLaunchWindow, _autoStartConversion})
    ZVQSTextFieldUtilities::setButtonTextColor(box, Qt::white, Qt::white, regular);
  ZVQSTextFieldUtilities::setTextFieldColor(_defaultHorizontalTitle, QColor(Qt::white), regular);
  for (ZQSGradientButton* button : {ok_, cancel_})
    ZVQSTextFieldUtilities::setButtonTextColor(button, Qt::white, Qt::white,
                                               studioFont(QStringLiteral("PFDinTextPro-Medium"), 13));

  const QPixmap logo(QStringLiteral(":/shell/Zorvi_Studio_Professional_Logo.png"));
  if (!logo.isNull()) {
    _logo->setPixmap(logo);
  } else {
    // The name people know the program by, not its settings name.
    _logo->setText(QGuiApplication::applicationDisplayName().isEmpty() ? tr("Studio")
                                                                       : QGuiApplication::applicationDisplayName());
    ZVQSTextFieldUtilities::setTextFieldColor(_logo, QColor(Qt::white),
                                              studioFont(QStringLiteral("PFDinTextPro-Medium"), 22));
  }

  _appVersion = QCoreApplication::applicationVersion();
  // With no version set the label stays empty instead of reading "Version" with nothing after it.
  if (!_appVersion.isEmpty()) {
    _version->setText(tr("Version %1").arg(_appVersion));
    ZVQSTextFieldUtilities::setTextFieldColor(_version, StudioColors::secondaryText,
                                              studioFont(QStringLiteral("PFDinTextPro-Regular"), 12));
  }
}

// The settings are read afresh each time, so edits left by a cancelled run are dropped at the next
// one. Nothing reaches the settings before the window ends with the OK tag.
int ZVQSPreferencesController::runModal() {
  showStoredSettings();
  const int tag = exec();
  if (tag == kOKTag) storeSettings();
  hide();
  return tag;
}

// Ends the exec call in runModal, which returns this tag.
void ZVQSPreferencesController::handleOKCancel(int tag) { done(tag); }

void ZVQSPreferencesController::showStoredSettings() {
  for (const CheckBoxSetting& s : kCheckBoxes) (this->*s.box)()->setChecked(storedBool(s.key, s.absent));

  horizontalCustom_ = storedBool(kHorizontalCustomKey, false);
  const double value = storedAdjustment().value_or(kDefaultAdjustment);
  _defaultHorizontalAdjustment->setText(adjustmentText(value));
  // Custom starts with its own index, which skips the search: a custom 0.033 still shows "Custom".
  // Otherwise a stored 0.025 starts at -1 and stops at index 2. The tolerance absorbs rounding and
  // is far below the smallest gap between quick values, 0.008.
  int index = horizontalCustom_ ? kCustomHorizontalChoice : -1;
  for (int i = 0; index < 0 && i < int(kQuickValues.size()); ++i)
    if (std::abs(kQuickValues[std::size_t(i)] - value) < 1e-9) index = i;
  // A value of no quick choice that is not marked custom shows no choice rather than a wrong one.
  _quickHorizontalChoice->setCurrentIndex(index);
  _defaultHorizontalAdjustment->setEnabled(horizontalCustom_);
  showAdjustmentFieldWhereNeeded(index);
  // Must come last: setting the text above can run the textChanged handler, which judges by the
  // enabled state left from the previous run.
  ok_->setEnabled(true);
}

void ZVQSPreferencesController::storeSettings() {
  QSettings settings;
  // Only what the window changed is written: an untouched setting stays as it was, absent
  // ones included.
  for (const CheckBoxSetting& s : kCheckBoxes) {
    const bool shown = (this->*s.box)()->isChecked();
    // Compared with the same fallback that was shown: an absent time-of-day setting shows checked,
    // so leaving it checked writes nothing and clearing it writes false.
    if (shown != storedBool(s.key, s.absent)) settings.setValue(key(s.key), shown);
  }
  if (horizontalCustom_ != storedBool(kHorizontalCustomKey, false))
    settings.setValue(key(kHorizontalCustomKey), horizontalCustom_);
  // Text that does not parse leaves the stored number alone.
  if (const std::optional<double> typed = parsedAdjustment(_defaultHorizontalAdjustment->text());
      typed && typed != storedAdjustment())
    settings.setValue(key(kDefaultHorizontalAdjustmentKey), *typed);
  settings.sync();
}

void ZVQSPreferencesController::quickChoiceChange(int index) {
  // Disabled before the text changes, so that the textChanged handler does not hold OK back over a
  // value the code sets itself.
  _defaultHorizontalAdjustment->setEnabled(false);
  if (const std::optional<double> value = quickHorizontalValue(index)) {
    horizontalCustom_ = false;
    _defaultHorizontalAdjustment->setText(adjustmentText(*value));
  } else if (index == kCustomHorizontalChoice) {
    // The text is left as it was, so typing starts from the value last shown.
    horizontalCustom_ = true;
    _defaultHorizontalAdjustment->setEnabled(true);
  }
  showAdjustmentFieldWhereNeeded(index);
  // Choosing "Custom" changes no text and so sends no textChanged; OK has to be judged again here,
  // now that the field counts.
  ok_->setEnabled(!_defaultHorizontalAdjustment->isEnabled() || _defaultHorizontalAdjustment->hasAcceptableInput());
  _defaultHorizontalAdjustment->update();
}

// Choice 1 without the custom mark hides the field. The custom mark shows it for editing, and
// choice -1 shows it disabled, so that a stored value matching no quick choice can still be read.
void ZVQSPreferencesController::showAdjustmentFieldWhereNeeded(int choice) {
  // A quick choice shows its value in the pop-up already; the field is for a value of no choice.
  _defaultHorizontalAdjustment->setVisible(horizontalCustom_ || !quickHorizontalValue(choice));
}

// Returns only once the window is closed; the tag can be ignored because runModal has stored the
// settings itself.
void ZVQSApplication::orderFrontPreferencePanel(QObject*) {
  ZVQSPreferencesController::sharedInstance().runModal();
}

}  // namespace qb::shell
