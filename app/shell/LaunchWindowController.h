#pragma once
// The launch window: a modal chooser of three tiles (import and convert, edit, devices) with a
// "do not show" check box and a close button.

#include <QDialog>

#include <functional>

class QCheckBox;
class QCloseEvent;
class QLabel;

namespace qb {
class ZQSGradientButton;
class ZQSGradientWindow;
class ZQSLayoutButton;
}  // namespace qb

namespace qb::shell {

// Told the choice made through the close box (3: closed without a choice).
using LaunchWindowDelegate = std::function<void(int choice)>;

class LaunchWindowController : public QDialog {
  Q_OBJECT
 public:
  // The tiles' tags, which are the choices the delegate acts on.
  static constexpr int kDevicesTag = 0;
  static constexpr int kImportTag = 1;
  static constexpr int kEditTag = 2;
  static constexpr int kClosedTag = 3;

  static LaunchWindowController& sharedInstance();
  // Runs the window modally, puts it away and answers the tag of the tile pressed; 3 when it
  // was closed (close button, close box, Escape) without a choice.
  int runModal();
  // Action of the tiles and the close button: ends the modal run with the button's tag.
  void buttonPressed(int tag);

  // Puts the window away (isVisible tells whether it is on screen); a modal run ends with 3.
  void closeWindow();
  // Brings the window to the front without taking the keyboard from the window that has it.
  void orderFront();

  const LaunchWindowDelegate& delegate() const { return delegate_; }
  // With a delegate, the close box tells it 3 and puts the window away; without one it simply
  // closes. An empty function clears it.
  void setDelegate(LaunchWindowDelegate delegate) { delegate_ = std::move(delegate); }

  ZQSLayoutButton* importClips() const { return _importClips; }
  ZQSLayoutButton* editClips() const { return _editClips; }
  ZQSLayoutButton* updateDevices() const { return _updateDevices; }
  ZQSGradientButton* closeButton() const { return _closeButton; }
  QCheckBox* doNotShow() const { return _doNotShow; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  LaunchWindowController();
  void windowDidLoad();
  void showStoredChoice();

  ZQSGradientWindow* _headerPanel;
  ZQSGradientWindow* _mainPanel;
  ZQSGradientWindow* _footerPanel;
  QLabel* _headerTitle;
  ZQSGradientWindow* _importPanel;
  ZQSLayoutButton* _importClips;
  ZQSGradientWindow* _editPanel;
  ZQSLayoutButton* _editClips;
  ZQSGradientWindow* _udatePanel;
  ZQSLayoutButton* _updateDevices;
  ZQSGradientButton* _closeButton;
  QCheckBox* _doNotShow;
  LaunchWindowDelegate delegate_;
};

}  // namespace qb::shell
