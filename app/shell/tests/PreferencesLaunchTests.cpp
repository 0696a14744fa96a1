// The preferences window and its defaults, the launch window, and the tile button that draws
// the launch window's choices.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "app/shell/LaunchWindowController.h"
#include "app/shell/PreferencesWindowController.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZQSGradientPopupButton.h"
#include "app/uikit/ZQSLayoutButton.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::shell {
namespace {

const char* const kAllKeys[] = {kUseTODForTimecodeKey,    kImportUseClipTimecodeKey,      kShowLaunchWindowKey,
                                kHorizontalCustomKey,     kDeviceTypeKey,                 kDefaultHorizontalAdjustmentKey,
                                kAutoStartConversionsKey, kAutoFindLastKey,               kUseReelNameForDestinationKey};

QString key(const char* name) { return QString::fromLatin1(name); }

void forgetSettings() {
  QSettings settings;
  for (const char* name : kAllKeys) settings.remove(key(name));
  settings.sync();
}

// What the settings file holds, read apart from the program's own cached copy: the test sees
// what a later run would.
QVariant onDisk(const char* name) {
  QSettings file(QSettings().fileName(), QSettings::IniFormat);
  return file.value(key(name));
}

// Starts the window's modal run, acts in it, and ends the run with -1 should the action not
// have ended it, so that a fault fails the test instead of hanging it.
template <typename Window>
int runModalActing(Window& window, const std::function<void()>& act) {
  QTimer::singleShot(0, &window, [&] {
    act();
    if (window.isVisible()) window.done(-1);
  });
  return window.runModal();
}

class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override { forgetSettings(); }
  void TearDown() override { forgetSettings(); }
};

struct DefaultsCase {
  const char* name;
  std::vector<std::pair<const char*, QVariant>> stored;
  std::vector<std::pair<const char*, QVariant>> expected;
  bool wrote;
};

TEST_F(PreferencesTest, DefaultsAreWrittenOnlyWhereAbsent) {
  const std::vector<std::pair<const char*, QVariant>> allDefaults = {
      {kUseTODForTimecodeKey, true},   {kImportUseClipTimecodeKey, false},     {kShowLaunchWindowKey, true},
      {kHorizontalCustomKey, false},   {kDeviceTypeKey, 1},                     {kDefaultHorizontalAdjustmentKey, 0.033},
      {kAutoStartConversionsKey, false}};
  const std::vector<DefaultsCase> cases = {
      {"empty settings get all seven", {}, allDefaults, true},
      // A stored adjustment is the user's own even when its companion flag is missing.
      {"stored adjustment kept when the flag is missing",
       {{kDefaultHorizontalAdjustmentKey, 0.065}},
       {{kDefaultHorizontalAdjustmentKey, 0.065}, {kHorizontalCustomKey, false}, {kDeviceTypeKey, 1}},
       true},
      {"stored flag and device type kept when the adjustment is missing",
       {{kHorizontalCustomKey, true}, {kDeviceTypeKey, 2}},
       {{kHorizontalCustomKey, true}, {kDeviceTypeKey, 2}, {kDefaultHorizontalAdjustmentKey, 0.033}},
       true},
      {"everything stored: nothing written",
       {{kUseTODForTimecodeKey, false},
        {kImportUseClipTimecodeKey, true},
        {kShowLaunchWindowKey, false},
        {kHorizontalCustomKey, true},
        {kDefaultHorizontalAdjustmentKey, 0.2},
        {kAutoStartConversionsKey, true}},
       {{kUseTODForTimecodeKey, false}, {kShowLaunchWindowKey, false}, {kDefaultHorizontalAdjustmentKey, 0.2}},
       false},
  };
  for (const DefaultsCase& c : cases) {
    SCOPED_TRACE(c.name);
    forgetSettings();
    {
      QSettings settings;
      for (const auto& [name, value] : c.stored) settings.setValue(key(name), value);
    }
    EXPECT_EQ(registerPreferenceDefaults(), c.wrote);
    for (const auto& [name, value] : c.expected) {
      SCOPED_TRACE(name);
      const QVariant stored = onDisk(name);
      ASSERT_TRUE(stored.isValid());
      if (value.typeId() == QMetaType::Double)
        EXPECT_DOUBLE_EQ(stored.toDouble(), value.toDouble());
      else
        EXPECT_EQ(stored.toString(), value.toString());
    }
    if (!c.wrote) {
      EXPECT_FALSE(QSettings().contains(key(kDeviceTypeKey)));
    }
    // Once written, a second registration finds nothing to do.
    EXPECT_FALSE(registerPreferenceDefaults());
  }
}

TEST_F(PreferencesTest, OKStoresTheEditsAndEveryOtherEndingLeavesTheSettingsAsTheyWere) {
  ZVQSPreferencesController& window = ZVQSPreferencesController::sharedInstance();
  struct Ending {
    const char* name;
    std::function<void()> end;
    int answer;
  };
  const std::vector<Ending> endings = {
      {"OK", [&] { QTest::mouseClick(window.okButton(), Qt::LeftButton); }, 1},
      {"Cancel", [&] { QTest::mouseClick(window.cancelButton(), Qt::LeftButton); }, 0},
      {"close box", [&] { window.close(); }, 0},
      {"Escape", [&] { QTest::keyClick(&window, Qt::Key_Escape); }, 0},
  };
  const std::vector<QCheckBox*> boxes = {window.useTODTimecode(),       window.showClipTimecode(),
                                         window.autoFindLastClip(),     window.useReelNameForDestination(),
                                         window.showLaunchWindow(),     window.autoStartConversion()};
  const char* const boxKeys[] = {kUseTODForTimecodeKey,         kImportUseClipTimecodeKey, kAutoFindLastKey,
                                 kUseReelNameForDestinationKey, kShowLaunchWindowKey,      kAutoStartConversionsKey};
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    forgetSettings();
    registerPreferenceDefaults();
    QSettings().setValue(key(kDefaultHorizontalAdjustmentKey), 0.02);
    std::vector<bool> shown;
    const int answer = runModalActing(window, [&] {
      for (QCheckBox* box : boxes) {
        shown.push_back(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
      }
      emit window.quickHorizontalChoice()->activated(0);
      ending.end();
    });
    EXPECT_EQ(answer, ending.answer);
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(shown.size(), boxes.size());
    const bool kept = answer == 1;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      SCOPED_TRACE(boxKeys[i]);
      const QVariant stored = onDisk(boxKeys[i]);
      if (kept) {
        EXPECT_EQ(stored.toBool(), !shown[i]);
      } else if (boxKeys[i] == kAutoFindLastKey || boxKeys[i] == kUseReelNameForDestinationKey) {
        EXPECT_FALSE(stored.isValid()) << "a setting the window did not store stays absent";
      } else {
        EXPECT_EQ(stored.toBool(), shown[i]);
      }
    }
    EXPECT_DOUBLE_EQ(onDisk(kDefaultHorizontalAdjustmentKey).toDouble(), kept ? 0.065 : 0.02);
    EXPECT_FALSE(onDisk(kHorizontalCustomKey).toBool());
  }
}

// Tab goes through the window as it reads, every stop visible, and arranging the order warns of
// nothing.
TEST_F(PreferencesTest, TabGoesInReadingOrderThroughVisibleStops) {
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.contains(QLatin1String("setTabOrder"))) warnings << text;
  });
  ZVQSPreferencesController& window = ZVQSPreferencesController::sharedInstance();
  std::vector<QWidget*> walked;
  std::vector<bool> visible;
  QImage popupWithKeys, popupWithout;
  runModalActing(window, [&] {
    // Focus goes to a widget only once its window is active, which the platform tells later.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.useTODTimecode()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walked.push_back(QApplication::focusWidget());
      visible.push_back(walked.back() && walked.back()->isVisible());
      if (walked.back() == window.quickHorizontalChoice()) popupWithKeys = window.quickHorizontalChoice()->grab().toImage();
    }
    popupWithout = window.quickHorizontalChoice()->grab().toImage();
  });
  qInstallMessageHandler(previous);
  // The launch window's box is hidden, and so is the field while a quick choice is shown.
  const std::vector<QWidget*> expected{window.autoFindLastClip(),    window.useReelNameForDestination(),
                                       window.showClipTimecode(),    window.autoStartConversion(),
                                       window.quickHorizontalChoice(), window.cancelButton(),
                                       window.okButton(),            window.useTODTimecode()};
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(std::count(visible.begin(), visible.end(), false), 0);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  EXPECT_NE(popupWithKeys, popupWithout) << "the pop-up shows when it has the keys";
}

TEST_F(PreferencesTest, QuickChoicesFillTheFieldAndAreStoredOnOK) {
  ZVQSPreferencesController& window = ZVQSPreferencesController::sharedInstance();
  struct Choice {
    int index;
    QString typed;  // into the field, when it takes typing
    QString field;
    bool fieldEnabled;
    double stored;
    bool custom;
  };
  const std::vector<Choice> choices = {
      {0, {}, "0.065", false, 0.065, false}, {1, {}, "0.033", false, 0.033, false},
      {2, {}, "0.025", false, 0.025, false}, {3, {}, "0.01", false, 0.01, false},
      // The custom choice keeps the stored value until the user types another.
      {4, {}, "0.02", true, 0.02, true},     {4, "0.047", "0.047", true, 0.047, true},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.index);
    SCOPED_TRACE(c.typed.toStdString());
    forgetSettings();
    registerPreferenceDefaults();
    QSettings().setValue(key(kDefaultHorizontalAdjustmentKey), 0.02);
    QString field;
    bool enabled = false, shown = false;
    const int answer = runModalActing(window, [&] {
      EXPECT_FALSE(window.defaultHorizontalAdjustment()->isEnabled());
      // Stored 0.02 is no quick choice: the field is the only place that shows it.
      EXPECT_TRUE(window.defaultHorizontalAdjustment()->isVisible());
      emit window.quickHorizontalChoice()->activated(c.index);
      if (!c.typed.isEmpty()) {
        window.defaultHorizontalAdjustment()->clear();
        EXPECT_FALSE(window.okButton()->isEnabled()) << "an empty field cannot be stored";
        QTest::keyClicks(window.defaultHorizontalAdjustment(), c.typed);
      }
      field = window.defaultHorizontalAdjustment()->text();
      enabled = window.defaultHorizontalAdjustment()->isEnabled();
      shown = window.defaultHorizontalAdjustment()->isVisible();
      // The program never shows the launch window, so it offers no box that promises it.
      EXPECT_FALSE(window.showLaunchWindow()->isVisible());
      QTest::mouseClick(window.okButton(), Qt::LeftButton);
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(enabled, c.fieldEnabled);
    // A quick choice shows its value once, in the pop-up; the custom choice in the field.
    EXPECT_EQ(shown, c.custom);
    EXPECT_DOUBLE_EQ(onDisk(kDefaultHorizontalAdjustmentKey).toDouble(), c.stored);
    EXPECT_EQ(onDisk(kHorizontalCustomKey).toBool(), c.custom);
  }
  // Opened again, the window shows the stored custom choice with its field open for typing.
  const int answer = runModalActing(window, [&] {
    EXPECT_EQ(window.quickHorizontalChoice()->currentIndex(), kCustomHorizontalChoice);
    EXPECT_TRUE(window.defaultHorizontalAdjustment()->isEnabled());
    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(answer, 0);
}

class LaunchWindowTest : public testing::Test {
 protected:
  void TearDown() override {
    window.setDelegate({});
    window.closeWindow();
  }
  LaunchWindowController& window = LaunchWindowController::sharedInstance();
};

TEST_F(LaunchWindowTest, EachTileAnswersItsTag) {
  const std::vector<std::pair<QPushButton*, int>> buttons = {
      {window.updateDevices(), 0}, {window.importClips(), 1}, {window.editClips(), 2}, {window.closeButton(), 3}};
  std::vector<int> told;
  window.setDelegate([&](int choice) { told.push_back(choice); });
  for (const auto& [button, tag] : buttons) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(runModalActing(window, [&] { QTest::mouseClick(button, Qt::LeftButton); }), tag);
    EXPECT_FALSE(window.isVisible());
  }
  // Put away from outside (the update question does), a run answers no choice, not the last one.
  EXPECT_EQ(runModalActing(window, [&] { QTest::mouseClick(window.editClips(), Qt::LeftButton); }), 2);
  EXPECT_EQ(runModalActing(window, [&] { window.closeWindow(); }), LaunchWindowController::kClosedTag);
  EXPECT_TRUE(told.empty()) << "the answer goes to the caller of the modal run, not the delegate";
}

TEST_F(LaunchWindowTest, CloseBoxTellsADelegateThreeAndPutsTheWindowAway) {
  std::vector<int> told;
  window.setDelegate([&](int choice) { told.push_back(choice); });
  EXPECT_EQ(runModalActing(window, [&] { window.close(); }), LaunchWindowController::kClosedTag);
  EXPECT_EQ(told, std::vector<int>{3});
  EXPECT_FALSE(window.isVisible());

  // Brought to the front outside a modal run, it is put away the same way.
  told.clear();
  window.orderFront();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.close()) << "the close is the delegate's business";
  EXPECT_EQ(told, std::vector<int>{3});
  EXPECT_FALSE(window.isVisible());
}

TEST_F(LaunchWindowTest, WithoutADelegateTheCloseBoxClosesAndAnswersNoChoice) {
  EXPECT_EQ(runModalActing(window, [&] { window.close(); }), LaunchWindowController::kClosedTag);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(runModalActing(window, [&] { QTest::keyClick(&window, Qt::Key_Escape); }),
            LaunchWindowController::kClosedTag);

  window.orderFront();
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(LaunchWindowTest, DoNotShowEditsTheSettingThePreferencesShow) {
  forgetSettings();
  registerPreferenceDefaults();
  runModalActing(window, [&] {
    EXPECT_FALSE(window.doNotShow()->isChecked());
    QTest::mouseClick(window.doNotShow(), Qt::LeftButton, {}, QPoint(8, window.doNotShow()->height() / 2));
    window.closeWindow();
  });
  EXPECT_FALSE(onDisk(kShowLaunchWindowKey).toBool());

  // Changed elsewhere meanwhile, the setting is what the window shows next time.
  QSettings().setValue(key(kShowLaunchWindowKey), true);
  runModalActing(window, [&] {
    EXPECT_FALSE(window.doNotShow()->isChecked());
    window.closeWindow();
  });
  forgetSettings();
}

// The tile button as the launch window sets it up.
void setUpTile(ZQSGradientButton& tile) {
  tile.resize(500, 70);
  tile.SetStartingColor(QColor::fromRgbF(0.196f, 0.698f, 0.898f));
  tile.SetEndingColor(QColor::fromRgbF(0.05f, 0.482f, 0.737f));
  ZVQSTextFieldUtilities::setButtonTextColor(&tile, Qt::white, Qt::white,
                                             studioFont(QStringLiteral("PFDinTextPro-Medium"), 14));
}

QImage render(QWidget& widget, qreal ratio) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::black);
  widget.render(&image);
  return image;
}

// White text on the blue tile: the gradient and its bevel never get this red.
bool isText(QRgb pixel) { return qRed(pixel) > 150; }

// The pixels of text inside each of the areas (in the widget's coordinates), and outside all.
std::vector<int> textPixels(const QImage& image, const std::vector<QRectF>& areas, int* outside) {
  std::vector<int> inside(areas.size(), 0);
  *outside = 0;
  const qreal ratio = image.devicePixelRatio();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (!isText(image.pixel(x, y))) continue;
      const QPointF at((x + 0.5) / ratio, (y + 0.5) / ratio);
      bool found = false;
      for (std::size_t i = 0; i < areas.size(); ++i)
        if (areas[i].adjusted(-1, -1, 1, 1).contains(at)) ++inside[i], found = true;
      if (!found) ++*outside;
    }
  return inside;
}

TEST(LayoutButton, DrawsTitleAndDescriptionInTheirFramesAtEveryPixelRatio) {
  const QRectF titleFrame(90, 27, 200, 17), descriptionFrame(250, 18, 240, 34);
  ZQSLayoutButton tile(QStringLiteral("Import"));
  setUpTile(tile);
  tile.setTitleFrame(titleFrame);
  tile.setDescriptionFrame(descriptionFrame);
  tile.setDescriptionText(ZVQSTextFieldUtilities::attributedStringFrom(
      QStringLiteral("Trim and convert photos and videos."), QColor(Qt::white),
      studioFont(QStringLiteral("PFDinTextPro-Regular"), 14), Qt::AlignLeft));
  for (qreal ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const QImage image = render(tile, ratio);
    int outside = 0;
    const std::vector<int> inside = textPixels(image, {titleFrame, descriptionFrame}, &outside);
    EXPECT_GT(inside[0], 20) << "title";
    EXPECT_GT(inside[1], 100) << "description";
    EXPECT_EQ(outside, 0);
    // The title starts at its frame's left edge.
    QRectF leftPart = titleFrame;
    leftPart.setWidth(30);
    EXPECT_GT(textPixels(image, {leftPart}, &outside)[0], 0);
  }
  // At ratio 2 the glyphs are drawn at the finer resolution, not a ratio-1 picture with each
  // pixel doubled: some aligned 2 x 2 block of the text is not of one colour.
  const QImage fine = render(tile, 2.0);
  bool finer = false;
  for (int y = 0; y + 1 < fine.height() && !finer; y += 2)
    for (int x = 0; x + 1 < fine.width() && !finer; x += 2) {
      const QRgb p = fine.pixel(x, y);
      finer = isText(p) && (fine.pixel(x + 1, y) != p || fine.pixel(x, y + 1) != p || fine.pixel(x + 1, y + 1) != p);
    }
  EXPECT_TRUE(finer);
}

TEST(LayoutButton, WithoutAUsableDescriptionTheTitleIsDrawnLikeAnyGradientButton) {
  struct Case {
    const char* name;
    QString description;
    QRectF frame;
  };
  const std::vector<Case> cases = {
      {"no description", {}, QRectF(250, 18, 240, 34)},
      {"description frame of zero width", QStringLiteral("Enhance"), QRectF(250, 18, 0, 34)},
      {"description frame of zero height", QStringLiteral("Enhance"), QRectF(250, 18, 240, 0)},
  };
  ZQSGradientButton plain(QStringLiteral("Edit"));
  setUpTile(plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZQSLayoutButton tile(QStringLiteral("Edit"));
    setUpTile(tile);
    tile.setTitleFrame(QRectF(90, 27, 200, 17));
    tile.setDescriptionFrame(c.frame);
    if (!c.description.isEmpty())
      tile.setDescriptionText(ZVQSTextFieldUtilities::attributedStringFrom(c.description, QColor(Qt::white),
                                                                           std::nullopt, Qt::AlignLeft));
    for (qreal ratio : {1.0, 2.0}) EXPECT_EQ(render(tile, ratio), render(plain, ratio)) << ratio;
  }
}

}  // namespace
}  // namespace qb::shell
