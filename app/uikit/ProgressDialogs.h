#pragma once
// Small progress windows: the movie-building progress of imported clips (one for the whole
// program) and the sheet shown while many dropped camera files are examined.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qb {

// Whoever wants to hear which button of a progress window was pressed (by its tag).
class StatusOKCancelDelegate {
public:
    virtual ~StatusOKCancelDelegate() = default;
    virtual void statusOKCancel(int tag) = 0;
};

class MovieBuildProgressController : public QDialog {
    Q_OBJECT
public:
    // Tag of the window's cancel button.
    static constexpr int kCancelTag = 0;

    static MovieBuildProgressController& sharedInstance();
    explicit MovieBuildProgressController(QWidget* parent = nullptr);

    // Not owned.
    void setDelegate(StatusOKCancelDelegate* delegate) { delegate_ = delegate; }
    StatusOKCancelDelegate* delegate() const { return delegate_; }
    // Shows the window with the bar at 0, or hides it; showing() follows.
    void showStatus(bool show);
    bool showing() const { return showing_; }
    // 0 to 100.
    void setProgress(double percent);
    double progress() const;
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* cancelButton() const { return cancel_; }

    void handleOKUpdate(int tag);

private:
    QLabel* title_;
    QLabel* message_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    StatusOKCancelDelegate* delegate_ = nullptr;
    bool showing_ = false;
};

class ZVFilesReadSheetDisplay : public QDialog {
    Q_OBJECT
public:
    // The bar runs from minimum to maximum and is shown only when minimum < maximum.
    ZVFilesReadSheetDisplay(double minimum, double maximum, QWidget* parent = nullptr);
    ~ZVFilesReadSheetDisplay() override;

    // A new range, the bar at its start, shown as by the constructor: for a sheet that waited
    // without a bar until the number of files was known.
    void setRange(double minimum, double maximum);
    // One more file: the bar advances by 1 and shows its name, drawn at once.
    void updateFileProgress(const QString& fileName);
    // The bar at `done` (from the minimum), the label saying `text`; drawn with the next paint,
    // for progress told now and then from a worker.
    void setFileProgress(double done, const QString& text);
    void cancelTheWindowDisplay();
    bool cancelled() const { return cancelled_; }

    double progressValue() const;
    double progressMinimumValue() const;
    double progressMaximumValue() const;
    QProgressBar* progressBar() const { return bar_; }
    QLabel* fileLabel() const { return fileLabel_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QProgressBar* bar_;
    QLabel* fileLabel_;
    QPushButton* cancel_;
    bool cancelled_ = false;
};

}  // namespace qb
