#include "app/uikit/QBOpenSavePanel.h"

namespace qb {

QBOpenSavePanel::QBOpenSavePanel(QWidget* parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
}

std::unique_ptr<QBOpenSavePanel> QBOpenSavePanel::openPanel(QWidget* parent)
{
    return std::make_unique<QBOpenSavePanel>(parent);
}

}  // namespace qb
