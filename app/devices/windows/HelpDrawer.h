// The device list's side panel: the help page of the selected device, fetched from the
// maker's help site. Only http(s) pages are asked for, redirects included (never from https
// down to http), with a time-out and a size cap; the page is shown as text, and nothing it
// names (pictures, local files) is loaded.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

namespace qb::devices {

// Settings naming the maker's hosts (base addresses such as "https://help.example"); no
// default, so nothing is fetched until one is set.
inline const QString kSoftwareHostKey = QStringLiteral("SoftwareHost");
inline const QString kWebHostKey = QStringLiteral("WebHost");

class HelpBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override;
};

class HelpDrawer : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxPageSize = qint64{2} << 20;
  static constexpr int kTimeoutMs = 15000;

  explicit HelpDrawer(QWidget* parent = nullptr);

  // A device help page by its file name, on the software host; empty without a host.
  static QUrl helpPageAddress(const QString& page);
  // The support page on the web host; empty without a host.
  static QUrl supportPageAddress();

  // Shows the page; an address that is empty or not http(s) shows a note instead.
  void load(const QUrl& address);
  void stopLoading();
  // Loads again a page whose loading was stopped.
  void resume();
  // The page asked for last.
  const QUrl& currentAddress() const { return current_; }
  bool isLoading() const { return reply_ != nullptr; }
  QTextBrowser* browser() const { return browser_; }

 signals:
  void loadFinished(bool ok);

 protected:
  // The frame around the page while it has the keys: the page covers the drawer but for its edge.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showNote(const QString& text);
  void finish();

  HelpBrowser* browser_;
  QNetworkAccessManager network_;
  QPointer<QNetworkReply> reply_;
  QUrl current_;
  bool stopped_ = false;
};

}  // namespace qb::devices
