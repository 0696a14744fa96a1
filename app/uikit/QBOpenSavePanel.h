#pragma once
// The application's open panel: a file dialog of our own drawing (not the desktop's), whose
// accept button can be retitled.

#include <QFileDialog>

#include <memory>

namespace qb {

class QBOpenSavePanel : public QFileDialog {
    Q_OBJECT
public:
    explicit QBOpenSavePanel(QWidget* parent = nullptr);
    static std::unique_ptr<QBOpenSavePanel> openPanel(QWidget* parent = nullptr);

    void setOKButtonTitle(const QString& title) { setLabelText(QFileDialog::Accept, title); }
    QString okButtonTitle() const { return labelText(QFileDialog::Accept); }
};

}  // namespace qb
