#pragma once
// The dialog that offers a newer version of the application: installed and available
// version, the news of the new version and an Update button (tag 1) that opens the download
// address in the desktop's browser. One window for the whole program.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QUrl;

namespace qb::shell {

class VersionDocument;

class AutoUpdateWindowController : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kOKTag = 0;
  static constexpr int kUpdateTag = 1;

  // Runs the dialog modally and answers the tag that ended it; tests answer without a screen.
  using ModalRunner = std::function<int(AutoUpdateWindowController&)>;
  static void setModalRunner(ModalRunner runner);  // empty: QDialog::exec
  // Opens a download address; tests watch it. Empty: QDesktopServices::openUrl.
  using UrlOpener = std::function<void(const QUrl&)>;
  static void setUrlOpener(UrlOpener opener);

  static AutoUpdateWindowController& sharedInstance();
  explicit AutoUpdateWindowController(QWidget* parent = nullptr);
  ~AutoUpdateWindowController() override;

  // Takes the installed version from the program.
  void setAppVersion();
  const QString& installedVer() const { return installedVer_; }
  // The document to show; null shows no available version and offers nothing.
  void setVersions(std::shared_ptr<const VersionDocument> document);
  bool needUpdate() const;

  // Runs the window modally; Update opens the download address (web addresses only). The
  // window is closed in every case. Answers the tag.
  int runModal();
  void handleOKUpdate(int tag) { done(tag); }

  QLabel* installedField() const { return installed_; }
  QLabel* availableField() const { return available_; }
  QLabel* newsLabel() const { return newsLabel_; }
  QPlainTextEdit* newsView() const { return news_; }
  QPushButton* updateButton() const { return updateButton_; }
  QPushButton* okButton() const { return okButton_; }

 private:
  void refreshDisplay();
  void openDownload();

  QLabel* installedLabel_;
  QLabel* installed_;
  QLabel* availableLabel_;
  QLabel* available_;
  QLabel* newsLabel_;
  QPlainTextEdit* news_;
  QPushButton* updateButton_;
  QPushButton* okButton_;
  std::shared_ptr<const VersionDocument> versionDoc_;
  QString installedVer_;
};

}  // namespace qb::shell
