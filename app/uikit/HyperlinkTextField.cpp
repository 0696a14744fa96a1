/*
 * Carries links in a label's styled text: appendLink() adds an anchor run, a click hands its
 * address to the desktop, and hyperlinkInfos() reads the runs back.
 */
#include "app/uikit/HyperlinkTextField.h"

#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QDesktopServices>

namespace qb {

HyperlinkTextField::HyperlinkTextField(QWidget* parent) : QLabel(parent)
{
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The label opens a clicked link through the desktop; an address it cannot open is ignored.
    connect(this, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
}

QList<HyperlinkTextField::Hyperlink> HyperlinkTextField::hyperlinkInfos() const
{
    QList<Hyperlink> links;
    for (const auto& r : styledText(this).runs)
        if (r.format.isAnchor() && !r.format.anchorHref().isEmpty())
            links.append({r.start, r.length, QUrl(r.format.anchorHref())});
    return links;
}

void appendLink(StyledText& styled, const QString& text, const QTextCharFormat& format, const QUrl& url)
{
    QTextCharFormat f = format;
    f.setAnchor(true);
    f.setAnchorHref(url.toString(QUrl::FullyEncoded));
    // The run starts at the old end of the text, so it is recorded before the text grows: "here"
    // after "See " gets start 4, length 4.
    styled.runs.append({int(styled.text.size()), int(text.size()), f});
    styled.text += text;
}

}  // namespace qb
