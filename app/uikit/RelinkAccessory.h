#pragma once
// The "Find Missing File: " chooser: a line saying that the project's media moved, our own file
// dialog embedded with the missing clip's path, frame rate and size beside it, and a "skip all"
// check box.

#include <QWidget>

class QCheckBox;
class QLabel;

namespace qb {

class QBOpenSavePanel;

class RelinkAccessory : public QWidget {
    Q_OBJECT
public:
    explicit RelinkAccessory(QWidget* parent = nullptr);

    QBOpenSavePanel* panel() const { return panel_; }
    bool skipAll() const;
    // What happened: the project's media moved or were not found.
    QLabel* clipRelinkMessage() const { return message_; }
    QLabel* clipRelinkFilePath() const { return path_; }
    QLabel* clipRelinkFrameRate() const { return rate_; }
    QLabel* clipRelinkFrameSize() const { return size_; }
    QCheckBox* clipRelinkSkipAll() const { return skipAll_; }

private:
    QBOpenSavePanel* panel_;
    QLabel* message_;
    QLabel* path_;
    QLabel* rate_;
    QLabel* size_;
    QCheckBox* skipAll_;
};

}  // namespace qb
