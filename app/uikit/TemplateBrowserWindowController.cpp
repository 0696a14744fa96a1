/*
 * Lets the user choose a blank storyboard or an edit template and hands the choice on by signal.
 * Template tiles come from the shared ZVTemplateArray through the list model and are drawn by
 * TemplateTileDelegate; the blank tile is a widget of its own. The two choices exclude each other:
 * selectionChanged clears the blank tile, and templateViewSelected clears the list's selection.
 * Create is enabled once one of them is chosen, and loadClick then emits the template, or null for
 * blank. refreshTemplates rereads the folder and keeps only a blank choice.
 */
#include "app/uikit/TemplateBrowserWindowController.h"

#include "app/uikit/HyperlinkTextField.h"
#include "app/uikit/KeyboardFocus.h"
#include "app/uikit/TemplateListModel.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/TemplatePaths.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZQSGradientWindow.h"
#include "app/uikit/ZVQSDarkCollectionView.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "app/uikit/ZVTemplateArray.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qb {
namespace {

const QColor kBlue = QColor::fromRgbF(0, 0.623f, 0.875f);
const QColor kTileHighlight = QColor::fromRgbF(0, 0.623f, 0.874f);
const QColor kTilePanel = QColor::fromRgbF(0.11f, 0.11f, 0.11f);
const QColor kIntroGrey = QColor::fromRgbF(0.647f, 0.647f, 0.647f);
constexpr int kTileWidth = 200;
// Room between a tile's edge and its highlight for the keyboard focus frame.
constexpr int kTileFocusInset = 4;

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

}  // namespace

// ---- blank tile ----

BlankTemplateView::BlankTemplateView(QWidget* parent)
    : QFrame(parent), name_(new QLabel(tr("BLANK TEMPLATE"), this)), description_(new QLabel(this))
{
    description_->setText(tr("Start with an empty storyboard and build your own edit."));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(name_);
    layout->addWidget(description_);
    // The same width as the cells TemplateTileDelegate asks for in sizeHint.
    setFixedWidth(kTileWidth);
    // Clicks on the texts are the tile's.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    description_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Chosen from the keyboard as with a click: Tab reaches it, Space or Return chooses it.
    setFocusPolicy(Qt::StrongFocus);
}

// Stores the flag and repaints the ground only. The label colours are set by the window's
// styleBlankTexts, so code that changes the selection has to call both.
void BlankTemplateView::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

// Accepting the press makes this widget the mouse grabber, so the matching release arrives here
// even when it happens outside the tile.
void BlankTemplateView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void BlankTemplateView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Letting go outside the tile calls the choice off, as with a push button.
    if (!rect().contains(event->position().toPoint())) return;
    // Set before the signal, because the window's handlers ask blankSelected() while it runs.
    setSelected(true);
    emit templateViewSelected(this);
}

void BlankTemplateView::keyPressEvent(QKeyEvent* event)
{
    // Space chooses the tile; Return chooses it and goes on to the sheet's default button (Create).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, which is masked out here. With another
    // modifier, such as Ctrl or Shift, the key goes to the base class and chooses nothing.
    if ((event->key() != Qt::Key_Space && !enter) || (event->modifiers() & ~Qt::KeypadModifier)) {
        QFrame::keyPressEvent(event);
        return;
    }
    setSelected(true);
    emit templateViewSelected(this);
    // The window's slot has already run and enabled Create, so the ignored Return finds a default
    // button it can press when it travels up to the dialog.
    if (enter)
        event->ignore();
    else
        event->accept();
}

void BlankTemplateView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kTilePanel);
    // With the keys the highlight leaves room for the focus frame, which is of its blue.
    const int inset = hasFocus() ? kTileFocusInset : 0;
    if (selected_) p.fillRect(rect().adjusted(inset, inset, -inset, -inset), kTileHighlight);
    if (hasFocus()) drawKeyboardFocusFrame(p, this, rect());
}

// ---- template tiles ----

QRect TemplateTileDelegate::deleteButtonRect(const QRect& tile)
{
    // Expects the cell already shrunk by two pixels on each side. paint and editorEvent must
    // shrink it alike, or clicks would miss the button as drawn. A cell of width 200 at x 0 gives
    // right() 197, so the button covers x 141 to 192.
    return QRect(tile.right() - 56, tile.top() + 4, 52, 18);
}

QSize TemplateTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Integer division gives 112 for the picture's share, and 52 more hold the texts, so a cell is
    // 200 by 164.
    return QSize(kTileWidth, kTileWidth * 9 / 16 + 52);
}

void TemplateTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QRect tile = option.rect.adjusted(2, 2, -2, -2);
    // The tile the arrows are on, in the room around it (the highlight is of the frame's blue).
    if (option.state & QStyle::State_HasFocus) drawKeyboardFocusFrame(*p, option.widget, option.rect);
    // The view paints its other items with the same painter, so the font and pen set below are
    // undone by the restore at the end.
    p->save();
    p->fillRect(tile, selected ? kTileHighlight : kTilePanel);
    const QRect picture(tile.left() + 4, tile.top() + 4, tile.width() - 8, (tile.width() - 8) * 9 / 16);
    const QImage thumbnail = index.data(Qt::DecorationRole).value<QImage>();
    // Without a thumbnail the tile's own fill shows; with one, the image is stretched to the 16:9
    // rectangle whatever its own shape.
    if (!thumbnail.isNull()) p->drawImage(picture, thumbnail);

    // Draws one line, elided to the tile's width, in a box six pixels higher than the font size,
    // and returns the y at which the next line starts. QRect::bottom() is the last row inside the
    // box, hence the + 1.
    auto line = [&](int y, const QString& text, const QString& font, int size, const QColor& color) {
        p->setFont(studioFont(font, size));
        p->setPen(color);
        const QRect r(tile.left() + 6, y, tile.width() - 12, size + 6);
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, p->fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
        return r.bottom() + 1;
    };
    // For a cell of 200 by 164 at the origin the picture is 188 by 105 and ends at row 110, so the
    // three lines start at 113, 131 and 147.
    int y = picture.bottom() + 3;
    y = line(y, index.data(Qt::DisplayRole).toString(), QStringLiteral("PFDinTextPro-Medium"), 12,
             selected ? Qt::black : Qt::white);
    y = line(y, index.data(TemplateListModel::ArtistSongRole).toString(), QStringLiteral("PFDinTextPro-Regular"), 10,
             selected ? Qt::black : Qt::white);
    line(y, index.data(TemplateListModel::ClipTimeAndCountRole).toString(), QStringLiteral("PFDinTextPro-Medium"), 10,
         selected ? QColor(Qt::black) : rgb(0.788, 0.788, 0.788));

    // editorEvent tests the same role, so the button answers only on tiles where it is drawn.
    if (index.data(TemplateListModel::CanDeleteRole).toBool()) {
        const QRect button = deleteButtonRect(tile);
        QLinearGradient g(button.topLeft(), button.bottomLeft());
        g.setColorAt(0, QColor::fromRgbF(0.947f, 0.947f, 0.947f, 0.5f));
        g.setColorAt(1, QColor::fromRgbF(0.845f, 0.845f, 0.845f, 0.5f));
        p->fillRect(button, g);
        p->setFont(studioFont(QStringLiteral("PFDinTextPro-Regular"), 10));
        p->setPen(QColor::fromRgbF(0, 0, 0, 0.75f));
        p->drawText(button, Qt::AlignCenter, tr("Delete"));
    }
    p->restore();
}

bool TemplateTileDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease && index.data(TemplateListModel::CanDeleteRole).toBool()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The mouse position and option.rect are both in the viewport's coordinates, so they
        // compare directly.
        if (deleteButtonRect(option.rect.adjusted(2, 2, -2, -2)).contains(mouse->position().toPoint())) {
            emit deleteClicked(index);
            // True tells the view that the release has been dealt with; the base class is not
            // asked.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- the browser ----

TemplateBrowserWindowController::TemplateBrowserWindowController(QWidget* parent)
    : QDialog(parent),
      mainView_(new ZQSGradientWindow(this)),
      header_(new QLabel(this)),
      arrayHeader_(new HyperlinkTextField(this)),
      blank_(new BlankTemplateView(this)),
      collection_(new ZVQSDarkCollectionView(this)),
      model_(new TemplateListModel(ZVTemplateArray::sharedInstance(), this)),
      create_(new ZQSGradientButton(tr("Create"), this)),
      cancel_(new ZQSGradientButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Edit Templates"));
    setWindowModality(Qt::WindowModal);
    resize(860, 560);
    // The panels are painted; the palette darkens what they do not paint (scroll bars).
    useStudioBackground(this);

    mainView_->setStartingColor(rgb(0.09, 0.09, 0.09));
    mainView_->setEndingColor(rgb(0.09, 0.09, 0.09));
    mainView_->setGradientType(1);
    auto* outer = new QVBoxLayout(this);
    // Without margins the painted panel reaches the dialog's edges.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(mainView_);
    auto* layout = new QVBoxLayout(mainView_);
    layout->addWidget(header_);
    layout->addWidget(arrayHeader_);
    auto* tiles = new QHBoxLayout;
    tiles->addWidget(blank_);
    auto* divider = new ZQSGradientWindow(mainView_);
    divider->setStartingColor(rgb(0.243, 0.243, 0.243));
    divider->setEndingColor(Qt::black);
    divider->setFixedWidth(1);
    tiles->addWidget(divider);
    tiles->addWidget(collection_, 1);
    layout->addLayout(tiles, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(create_);
    layout->addLayout(buttons);
    // As the sheet reads; Return presses Create once a choice allows it.
    chainTabOrder({arrayHeader_, blank_, collection_, cancel_, create_});
    create_->setDefault(true);

    collection_->setModel(model_);
    auto* tileDelegate = new TemplateTileDelegate(collection_);
    collection_->setItemDelegate(tileDelegate);
    collection_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(tileDelegate, &TemplateTileDelegate::deleteClicked, this,
            [this](const QModelIndex& index) { deleteTemplateAt(index.row()); });
    // Connected after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(collection_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TemplateBrowserWindowController::selectionChanged);
    // A selection model that is reset emits no selectionChanged, so the handler is called by hand
    // to bring Create into line with the emptied selection.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // A new model reset replaces the selection model's contents; keep listening.
        selectionChanged();
    });
    connect(blank_, &BlankTemplateView::templateViewSelected, this,
            &TemplateBrowserWindowController::templateViewSelected);
    connect(create_, &QPushButton::clicked, this, &TemplateBrowserWindowController::loadClick);
    connect(cancel_, &QPushButton::clicked, this, &TemplateBrowserWindowController::cancelClick);
    // The signal comes from the shared array and not from this window, so a deletion announced
    // elsewhere arrives here too.
    connect(&ZVTemplateArray::sharedInstance(), &ZVTemplateArray::templateDeleteClicked, this,
            &TemplateBrowserWindowController::removeTemplate);

    styleButtons();
    styleBlankTexts(false);
    styleHeader();
    // Fills in the introduction without a link; a later call with an address replaces the whole
    // text.
    setDownloadPageUrl(QUrl());
    // Nothing is chosen yet. Return does nothing either while the default button is disabled.
    create_->setEnabled(false);
}

TemplateBrowserWindowController::~TemplateBrowserWindowController() = default;

void TemplateBrowserWindowController::styleButtons()
{
    const QFont medium13 = studioFont(QStringLiteral("PFDinTextPro-Medium"), 13);
    create_->SetStartingColor(rgb(0, 0.623, 0.875));
    create_->SetEndingColor(rgb(0, 0.623, 0.875));
    // Create alone gets disabled colours, as it is the button this window disables.
    create_->setStartingDisabledColor(rgb(0.11, 0.11, 0.11));
    create_->setEndingDisabledColor(rgb(0.11, 0.11, 0.11));
    create_->setAlternateStartingColor(rgb(0, 0.365, 0.675));
    create_->setAlternateEndingColor(rgb(0, 0.365, 0.675));
    ZVQSTextFieldUtilities::setButtonTextColor(create_, Qt::white, Qt::white, medium13, false);
    cancel_->SetStartingColor(rgb(0.165, 0.165, 0.165));
    cancel_->SetEndingColor(rgb(0.165, 0.165, 0.165));
    cancel_->setAlternateStartingColor(rgb(0, 0.365, 0.675));
    cancel_->setAlternateEndingColor(rgb(0, 0.365, 0.675));
    ZVQSTextFieldUtilities::setButtonTextColor(cancel_, Qt::white, Qt::white, medium13, false);
}

void TemplateBrowserWindowController::styleHeader()
{
    // The same words in every window: the step is named whether or not this user has already
    // been through the edit tutorial in another window.
    const QFont font = studioFont(QStringLiteral("PFDinTextPro-Regular"), 22);
    const QString step = tr("STEP 1. ");
    const QString text = tr("FIRST, CHOOSE A TEMPLATE");
    QTextCharFormat white, blue;
    white.setForeground(QColor(Qt::white));
    white.setFont(font, QTextCharFormat::FontPropertiesAll);
    blue = white;
    blue.setForeground(kBlue);
    StyledText styled;
    styled.text = step + text;
    // A run is start, length and format. In English the step has 8 characters and the text 24,
    // which gives 0, 8 in white and 8, 24 in blue. Taking the lengths from the translated strings
    // keeps the colours in place in other languages.
    styled.runs = {{0, int(step.size()), white}, {int(step.size()), int(text.size()), blue}};
    styled.lineBreak = LineBreak::WordWrap;
    setStyledText(header_, styled);
}

void TemplateBrowserWindowController::setDownloadPageUrl(const QUrl& url)
{
    downloadPage_ = url;
    const QFont light = studioFont(QStringLiteral("PFDinTextPro-Light"), 12);
    StyledText styled = ZVQSTextFieldUtilities::attributedStringFrom(
        tr("Zorvi Edit Templates let you easily create awesome Zorvi style videos, complete with synchronized "
           "music and cool motion effects. "),
        kIntroGrey, light, Qt::AlignLeft, LineBreak::WordWrap);
    QTextCharFormat link;
    link.setForeground(kBlue);
    link.setFont(light, QTextCharFormat::FontPropertiesAll);
    const QString linkText = tr("Download more here.");
    // Without an address (the maker's host is a setting) the text stays, without a link.
    if (url.isValid() && !url.isEmpty())
        appendLink(styled, linkText, link, url);
    else {
        // The run goes in before the text grows, because its start is the text's present length.
        styled.runs.append({int(styled.text.size()), int(linkText.size()), link});
        styled.text += linkText;
    }
    setStyledText(arrayHeader_, styled);
}

// Brings the contents up to date, with the buttons restyled and the folder read again; it does not
// make the dialog visible by itself.
void TemplateBrowserWindowController::showWindow()
{
    styleButtons();
    refreshTemplates();
}

bool TemplateBrowserWindowController::blankSelected() const { return blank_->selected(); }

void TemplateBrowserWindowController::refreshTemplates()
{
    // Read before the reload, since selectionChanged can run during it and may clear the flag.
    const bool blank = blankSelected();
    styleHeader();
    clearTemplates();
    ZVTemplateArray::sharedInstance().refreshFromFolder(templatesPath());
    collection_->clearSelection();
    blank_->setSelected(blank);
    styleBlankTexts(blank);
    // A chosen template does not survive the reload, so only the blank choice leaves Create
    // enabled.
    create_->setEnabled(blank);
    collection_->viewport()->update();
}

void TemplateBrowserWindowController::clearTemplates() { ZVTemplateArray::sharedInstance().clearTemplates(); }

// Use is recorded in the shared array, the one selectionChanged asks through isUsed when it
// decides whether a template may be deleted.
void TemplateBrowserWindowController::useTemplate(const QString& name)
{
    ZVTemplateArray::sharedInstance().useTemplate(name);
}

void TemplateBrowserWindowController::resignTemplate(const QString& name)
{
    ZVTemplateArray::sharedInstance().resignTemplate(name);
}

// Has to be called along with every change of the blank tile's selection, as the tile itself
// repaints only its ground.
void TemplateBrowserWindowController::styleBlankTexts(bool selected)
{
    ZVQSTextFieldUtilities::setTextFieldColor(blank_->nameLabel(), selected ? Qt::black : Qt::white,
                                              studioFont(QStringLiteral("PFDinTextPro-Medium"), 12), true);
    // Grey on the blue highlight would be unreadable: black there, as on the template tiles.
    ZVQSTextFieldUtilities::setTextFieldColor(blank_->descriptionLabel(), selected ? QColor(Qt::black) : kIntroGrey,
                                              studioFont(QStringLiteral("PFDinTextPro-Light"), 12), true);
}

void TemplateBrowserWindowController::selectionChanged()
{
    const QModelIndexList rows = collection_->selectionModel()->selectedIndexes();
    // With single selection this means that no tile is chosen. selectedTemplate_ keeps its former
    // value, but Create is then enabled only for a blank choice, for which loadClick passes null.
    if (rows.size() != 1) {
        create_->setEnabled(blankSelected());
        return;
    }
    selectedTemplate_ = model_->templateAt(rows.first().row());
    if (!selectedTemplate_) return;
    create_->setEnabled(true);
    // Worked out afresh at each selection, so a template in use loses its permission to be
    // deleted; deleteTemplateAt checks the flag.
    selectedTemplate_->setCanDelete(!ZVTemplateArray::sharedInstance().isUsed(selectedTemplate_->templateKeyName()));
    blank_->setSelected(false);
    styleBlankTexts(false);
    collection_->viewport()->update();
}

void TemplateBrowserWindowController::templateViewSelected()
{
    // If a template was selected, this runs selectionChanged at once. It finds no rows and returns
    // early, before the lines that would clear the blank tile.
    collection_->clearSelection();
    styleBlankTexts(true);
    blank_->setSelected(true);
    selectedTemplate_ = nullptr;
    create_->setEnabled(true);
}

void TemplateBrowserWindowController::loadClick()
{
    // Null stands for the blank storyboard, as in loadBlankClick.
    emit loadTemplateIntoPlaylist(blankSelected() ? nullptr : selectedTemplate_);
    create_->setDown(false);
}

void TemplateBrowserWindowController::loadBlankClick() { emit loadTemplateIntoPlaylist(nullptr); }

void TemplateBrowserWindowController::cancelClick()
{
    // Only announces the wish to close; the dialog is not closed here.
    emit closeTemplateBrowserSheet();
    cancel_->setDown(false);
}

void TemplateBrowserWindowController::deleteTemplateAt(int row)
{
    const TemplatePtr t = model_->templateAt(row);
    if (!t || !t->canDelete()) return;
    const QUrl url = t->templateURL();
    // Only a package inside the templates folder is removed; a failure is not reported and
    // the announcement goes out anyway, so every project refreshes its list.
    const QString path = QDir::cleanPath(url.toLocalFile());
    // Both paths are cleaned so that ".." steps are resolved before the prefix test: /t/../x
    // becomes /x and fails against /t. The slash added in the test keeps out a sibling such as
    // /t2/a, and also the templates folder itself.
    const QString folder = QDir::cleanPath(templatesPath());
    if (url.isLocalFile() && path.startsWith(folder + QLatin1Char('/'))) {
        // A package that is a link goes as a link: removing recursively through it would
        // empty the folder it points to, outside the templates folder.
        const QFileInfo package(path);
        if (package.isSymLink() || !package.isDir())
            QFile::remove(path);
        else
            QDir(path).removeRecursively();
    }
    ZVTemplateArray::sharedInstance().postTemplateDeleteClicked(url);
}

}  // namespace qb
