#pragma once
// The question asked when an imported clip's source file has gone: remove the clip (code 0)
// or keep it (code 1). One window for the whole program.

#include <QDialog>

class QLabel;
class QPushButton;

namespace qb {

class SourceMissingController : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRemoveFileTag = 0;
    static constexpr int kOKIgnoreTag = 1;

    static SourceMissingController& sharedInstance();
    explicit SourceMissingController(QWidget* parent = nullptr);

    QString missingFileName() const { return missingFileName_; }
    void setMissingFileName(const QString& name);
    // Runs the window modally and answers the pressed button's tag.
    int runModal();
    void handleOKUpdate(int tag) { done(tag); }

    QLabel* fileNameField() const { return fileName_; }
    QPushButton* okIgnoreButton() const { return okIgnore_; }
    QPushButton* removeFileButton() const { return removeFile_; }

private:
    QString missingFileName_;
    QLabel* fileLabel_;
    QLabel* fileName_;
    QLabel* notFound_;
    QPushButton* okIgnore_;
    QPushButton* removeFile_;
};

}  // namespace qb
