#pragma once
// A small message window about finding templates, with an OK button and a do-not-show-again
// button; run modally, it answers the pressed button's tag.

#include <QDialog>

class QLabel;
class QPushButton;

namespace qb {

class HowToFindTemplatesDelegate {
public:
    virtual ~HowToFindTemplatesDelegate() = default;
    virtual void buttonPressed(int tag) = 0;
};

class HowToFindTemplatesWindowController : public QDialog {
    Q_OBJECT
public:
    static constexpr int kOKTag = 1;
    static constexpr int kDoNotShowTag = 2;
    // What the delegate hears when the window's close box is used.
    static constexpr int kClosedTag = 3;

    static HowToFindTemplatesWindowController& sharedInstance();
    explicit HowToFindTemplatesWindowController(QWidget* parent = nullptr);

    // Not owned.
    void setDelegate(HowToFindTemplatesDelegate* delegate) { delegate_ = delegate; }
    int runModal();
    void buttonPressed(int tag) { done(tag); }

    QPushButton* okButton() const { return ok_; }
    QPushButton* doNotShowButton() const { return doNotShow_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* message_;
    QPushButton* ok_;
    QPushButton* doNotShow_;
    HowToFindTemplatesDelegate* delegate_ = nullptr;
};

}  // namespace qb
