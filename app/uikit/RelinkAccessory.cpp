#include "app/uikit/RelinkAccessory.h"

#include "app/uikit/QBOpenSavePanel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qb {

RelinkAccessory::RelinkAccessory(QWidget* parent)
    : QWidget(parent),
      panel_(new QBOpenSavePanel(this)),
      message_(new QLabel(this)),
      path_(new QLabel(this)),
      rate_(new QLabel(this)),
      size_(new QLabel(this)),
      skipAll_(new QCheckBox(tr("Skip all"), this))
{
    // The dialog lives inside this widget rather than as a window of its own.
    panel_->setWindowFlags(Qt::Widget);
    panel_->setWindowTitle(tr("Find Missing File: "));
    message_->setWordWrap(true);
    // The missing path is long and is read, not edited: it wraps and can be copied.
    path_->setWordWrap(true);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(panel_, 1);
    auto* details = new QFormLayout;
    details->addRow(tr("File:"), path_);
    details->addRow(tr("Frame rate:"), rate_);
    details->addRow(tr("Frame size:"), size_);
    layout->addLayout(details);
    layout->addWidget(skipAll_);
}

bool RelinkAccessory::skipAll() const { return skipAll_->isChecked(); }

}  // namespace qb
