#pragma once
// The sheet in which the user picks an installed edit template (or the blank one) for a
// project's storyboard, or deletes one. Every browser presents the one shared template list;
// deleting a template is announced to all of them.

#include "app/uikit/ZorviStudioTemplate.h"

#include <QDialog>
#include <QFrame>
#include <QStyledItemDelegate>

class QLabel;

namespace qb {

class HyperlinkTextField;
class TemplateListModel;
class ZQSGradientButton;
class ZQSGradientWindow;
class ZVQSDarkCollectionView;

// The blank template's tile: highlighted while chosen.
class BlankTemplateView : public QFrame {
    Q_OBJECT
public:
    explicit BlankTemplateView(QWidget* parent = nullptr);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    QLabel* nameLabel() const { return name_; }
    QLabel* descriptionLabel() const { return description_; }

signals:
    void templateViewSelected(BlankTemplateView* view);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
    QLabel* name_;
    QLabel* description_;
};

// Paints a template tile (picture, name, song and artist, duration and cuts, and a delete
// button while the template may be deleted); a click on the delete button deletes it.
class TemplateTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QRect deleteButtonRect(const QRect& tile);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void deleteClicked(const QModelIndex& index);
};

class TemplateBrowserWindowController : public QDialog {
    Q_OBJECT
public:
    explicit TemplateBrowserWindowController(QWidget* parent = nullptr);
    ~TemplateBrowserWindowController() override;

    // The address of the download page in the header's link (a setting; none by default).
    void setDownloadPageUrl(const QUrl& url);

    // The buttons styled again and the list re-read; the document presents the sheet itself.
    void showWindow();
    // Re-reads the templates folder; the template selection is emptied, the blank choice kept.
    void refreshTemplates();
    void clearTemplates();
    void useTemplate(const QString& name);
    void resignTemplate(const QString& name);

    // The chosen template; null when none or when the blank one is chosen.
    TemplatePtr selectedTemplate() const { return selectedTemplate_; }
    bool blankSelected() const;

    void loadClick();
    void cancelClick();
    void loadBlankClick();
    void templateViewSelected();
    // Deletes the package of the template at `row` from disk and announces it.
    void deleteTemplateAt(int row);

    ZQSGradientButton* createButton() const { return create_; }
    ZQSGradientButton* cancelButton() const { return cancel_; }
    BlankTemplateView* blankTemplateView() const { return blank_; }
    ZVQSDarkCollectionView* collectionView() const { return collection_; }
    TemplateListModel* model() const { return model_; }
    QLabel* headerText() const { return header_; }
    HyperlinkTextField* templateArrayHeader() const { return arrayHeader_; }

signals:
    // The user confirmed a choice (null for the blank template).
    void loadTemplateIntoPlaylist(TemplatePtr chosen);
    // A template package was deleted from disk, from this browser or another one.
    void removeTemplate(const QUrl& url);
    void closeTemplateBrowserSheet();

private:
    void styleButtons();
    void styleHeader();
    void selectionChanged();
    // Black on the highlight while the blank tile is chosen; white and grey otherwise.
    void styleBlankTexts(bool selected);

    TemplatePtr selectedTemplate_;
    QUrl downloadPage_;
    ZQSGradientWindow* mainView_;
    QLabel* header_;
    HyperlinkTextField* arrayHeader_;
    BlankTemplateView* blank_;
    ZVQSDarkCollectionView* collection_;
    TemplateListModel* model_;
    ZQSGradientButton* create_;
    ZQSGradientButton* cancel_;
};

}  // namespace qb
