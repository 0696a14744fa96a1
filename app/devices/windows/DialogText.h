#pragma once
// The device dialogs' texts: white titles in "PFDinTextPro-Bold" 24 and messages in
// "PFDinTextPro-Regular" 16, restyled whenever a text is set.

#include <QLabel>

#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::devices {

inline QLabel* titleLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  ZVQSTextFieldUtilities::setTextFieldColor(label, QColor(Qt::white),
                                            studioFont(QStringLiteral("PFDinTextPro-Bold"), 24));
  return label;
}

inline QLabel* messageLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// `kept` holds the plain text, as the label holds it styled.
inline void setMessage(QLabel* label, QString& kept, const QString& text) {
  kept = text;
  label->setText(text);
  ZVQSTextFieldUtilities::setTextFieldColor(
      label, QColor(Qt::white), studioFont(QStringLiteral("PFDinTextPro-Regular"), 16), true);
}

}  // namespace qb::devices
