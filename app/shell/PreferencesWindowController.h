#pragma once
// The preferences window: a handful of application settings, kept until OK. Its defaults are
// written once, before any other part of the program reads them, and never over a stored value.

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qb {
class ZQSGradientButton;
class ZQSGradientPopupButton;
class ZQSGradientWindow;
}  // namespace qb

namespace qb::shell {

// The settings this window edits (QSettings of the application's one scope).
inline constexpr char kUseTODForTimecodeKey[] = "com.zorvi.useTODForTimecode";
inline constexpr char kImportUseClipTimecodeKey[] = "com.zorvi.importUseClipTimecode";
inline constexpr char kShowLaunchWindowKey[] = "com.zorvi.showLaunchWindow";
inline constexpr char kHorizontalCustomKey[] = "com.zorvi.horizontalCustom";
inline constexpr char kDeviceTypeKey[] = "com.zorvi.DeviceType";
inline constexpr char kDefaultHorizontalAdjustmentKey[] = "com.zorvi.defaultHorizontalAdjustment";
inline constexpr char kAutoStartConversionsKey[] = "com.zorvi.autoStartConversions";
inline constexpr char kAutoFindLastKey[] = "autoFindLast";
inline constexpr char kUseReelNameForDestinationKey[] = "com.zorvi.useReelNameForDestination";

// Writes the default of each application setting that is absent, so that every part of the
// program can read them without defaults of its own. A stored value is never replaced. Answers
// whether anything was written (the settings are synchronised then). The program calls it
// early in start-up; the preferences window calls it again on first use, harmlessly.
bool registerPreferenceDefaults();

// The pop-up's quick choices of the horizontal adjustment: indexes 0 to 3 stand for fixed
// values; 4 is the user's own value, typed into the field.
inline constexpr int kCustomHorizontalChoice = 4;
std::optional<double> quickHorizontalValue(int index);

class ZVQSPreferencesController : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kOKTag = 1;
  static constexpr int kCancelTag = 0;

  // Made on first use, after writing the defaults that are missing; the same one afterwards.
  static ZVQSPreferencesController& sharedInstance();
  // Runs the window modally, showing the stored settings: 1 (OK) stores the edits, anything
  // else (Cancel, the close box, Escape) leaves every setting as it was.
  int runModal();

  // Action of OK and Cancel: ends the modal run with the button's tag.
  void handleOKCancel(int tag);
  // Action of the pop-up: a fixed value fills the field and disables it; the custom choice
  // enables it for typing. Nothing is stored before OK.
  void quickChoiceChange(int index);

  QCheckBox* useTODTimecode() const { return _useTODTimecode; }
  QCheckBox* showClipTimecode() const { return _showClipTimecode; }
  QCheckBox* autoFindLastClip() const { return _autoFindLastClip; }
  QCheckBox* useReelNameForDestination() const { return _useReelNameForDestination; }
  QCheckBox* showLaunchWindow() const { return _showLaunchWindow; }
  QCheckBox* autoStartConversion() const { return _autoStartConversion; }
  QLineEdit* defaultHorizontalAdjustment() const { return _defaultHorizontalAdjustment; }
  ZQSGradientPopupButton* quickHorizontalChoice() const { return _quickHorizontalChoice; }
  ZQSGradientButton* okButton() const { return ok_; }
  ZQSGradientButton* cancelButton() const { return cancel_; }

 private:
  ZVQSPreferencesController();
  void windowDidLoad();
  void showAdjustmentFieldWhereNeeded(int choice);
  void showStoredSettings();
  void storeSettings();

  ZQSGradientWindow* _mainView;
  QCheckBox* _useTODTimecode;
  QCheckBox* _showClipTimecode;
  QCheckBox* _autoFindLastClip;
  QCheckBox* _useReelNameForDestination;
  QCheckBox* _showLaunchWindow;
  QCheckBox* _autoStartConversion;
  QLabel* _defaultHorizontalTitle;
  QLineEdit* _defaultHorizontalAdjustment;
  ZQSGradientPopupButton* _quickHorizontalChoice;
  QLabel* _version;
  QLabel* _logo;
  ZQSGradientButton* ok_;
  ZQSGradientButton* cancel_;
  QString _appVersion;
  // The custom flag as the pop-up last set it; stored on OK.
  bool horizontalCustom_ = false;
};

}  // namespace qb::shell
