#pragma once
// A label whose styled text may carry links: runs whose format is an anchor show the pointing
// hand and open their address in the user's browser when clicked. Never editable or
// selectable.

#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QLabel>
#include <QTextCharFormat>
#include <QUrl>

namespace qb {



class HyperlinkTextField : public QLabel {
    Q_OBJECT
public:
    explicit HyperlinkTextField(QWidget* parent = nullptr);

    struct Hyperlink {
        int start = 0;
        int length = 0;
        QUrl url;
    };
    // The link runs of the text; empty when it has none.
    QList<Hyperlink> hyperlinkInfos() const;
};

// A run of `text` in `format` that links to `url`.
void appendLink(StyledText& styled, const QString& text, const QTextCharFormat& format, const QUrl& url);

}  // namespace qb
