#include "app/uikit/QBOpenSavePanel.h"

#include "app/uikit/DialogFolders.h"

namespace qb {

QBOpenSavePanel::QBOpenSavePanel(QWidget* parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Until its caller says where, a panel opens in the user's Videos (or home) folder, never in
    // the folder the program was started from.
    setDirectory(dialogStartFolder(QString()));
}

std::unique_ptr<QBOpenSavePanel> QBOpenSavePanel::openPanel(QWidget* parent)
{
    return std::make_unique<QBOpenSavePanel>(parent);
}

}  // namespace qb
