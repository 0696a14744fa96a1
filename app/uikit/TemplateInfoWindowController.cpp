/*
 * Shows a template's description for editing and turns it back into a dictionary.
 * setTemplateMetadata keeps a copy of the dictionary and fills the fields; templateMetadata lays
 * the fields over that copy, so keys without a field here survive the round trip. The GUID has no
 * field and travels beside them in guid_. Showing the window records the field texts, and reject
 * puts them back.
 */
#include "app/uikit/TemplateInfoWindowController.h"

#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZQSGradientButton.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qb {
namespace {

// Numbers become decimal text, so a tempo of 120 fills its field alike whether it was stored as
// text or as an integer; a value of another kind gives an empty string.
QString textOf(const Value& v)
{
    if (const auto* s = v.text()) return QString::fromStdString(*s);
    if (const auto* i = v.integer()) return QString::number(*i);
    if (const auto* u = v.unsignedInteger()) return QString::number(*u);
    if (const auto* r = v.real()) return QString::number(*r);
    return QString();
}

}  // namespace

TemplateInfoWindowController::TemplateInfoWindowController(QWidget* parent)
    : QDialog(parent),
      thumbnailView_(new QLabel(this)),
      name_(new QLineEdit(this)),
      description_(new QLineEdit(this)),
      artist_(new QLineEdit(this)),
      song_(new QLineEdit(this)),
      tempo_(new QLineEdit(this)),
      editor_(new QLineEdit(this)),
      clips_(new QLineEdit(this)),
      genre_(new QLineEdit(this)),
      setThumbnail_(new ZQSGradientButton(tr("Set Thumbnail"), this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(tr("Template Info"));
    // Dark like the template browser it belongs to, whatever the program set.
    useStudioBackground(this);
    thumbnailView_->setFixedSize(192, 108);
    thumbnailView_->setScaledContents(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(thumbnailView_);
    layout->addWidget(setThumbnail_);
    auto* form = new QFormLayout;
    form->addRow(tr("Name:"), name_);
    form->addRow(tr("Description:"), description_);
    form->addRow(tr("Artist:"), artist_);
    form->addRow(tr("Song:"), song_);
    form->addRow(tr("Tempo:"), tempo_);
    form->addRow(tr("Editor:"), editor_);
    form->addRow(tr("Clips:"), clips_);
    form->addRow(tr("Genre:"), genre_);
    layout->addLayout(form);
    layout->addWidget(buttons_);
    // The signal carries this window so that the receiver can answer with setTemplateThumbnail.
    connect(setThumbnail_, &QPushButton::clicked, this, [this] { emit templateThumbnailImageSet(this); });
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A template is listed by its name: none, nothing to keep.
    const auto named = [this] { okButton()->setEnabled(!name_->text().trimmed().isEmpty()); };
    connect(name_, &QLineEdit::textChanged, this, named);
    // textChanged has not fired yet, so this first call is what turns OK off for the empty name.
    named();
}

QPushButton* TemplateInfoWindowController::okButton() const { return buttons_->button(QDialogButtonBox::Ok); }

QPushButton* TemplateInfoWindowController::cancelButton() const { return buttons_->button(QDialogButtonBox::Cancel); }

QList<QLineEdit*> TemplateInfoWindowController::fields() const
{
    return {name_, description_, artist_, song_, tempo_, editor_, clips_, genre_};
}

void TemplateInfoWindowController::showEvent(QShowEvent* event)
{
    // Rebuilt in the order of fields(), which reject relies on to match texts to fields.
    shownTexts_.clear();
    for (QLineEdit* field : fields()) shownTexts_.push_back(field->text());
    QDialog::showEvent(event);
}

void TemplateInfoWindowController::reject()
{
    const QList<QLineEdit*> all = fields();
    // Before the first show there is no snapshot, the sizes differ, and the fields stay as they
    // are.
    if (shownTexts_.size() == all.size())
        for (int i = 0; i < all.size(); ++i) all[i]->setText(shownTexts_[i]);
    QDialog::reject();
}

void TemplateInfoWindowController::setTemplateMetadata(const Dictionary& description)
{
    description_kept_ = description;
    setFieldsFromDict(description);
}

void TemplateInfoWindowController::setFieldsFromDict(const Dictionary& d)
{
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"TemplateName", name_}, {"TemplateDescription", description_}, {"ArtistName", artist_},
        {"SongTitle", song_},    {"MusicTempo", tempo_},                {"EditorName", editor_},
        {"NumberOfClips", clips_}, {"Genre", genre_},
    };
    // A key that is absent leaves its field's text alone, so filling from a second dictionary does
    // not clear what the first one set.
    for (const auto& [key, field] : fields)
        if (auto it = d.find(key); it != d.end()) field->setText(textOf(it->second));
    // Without this key guid_ keeps its value, at first the random one it was made with.
    if (auto it = d.find("TemplateGUID"); it != d.end())
        if (const auto* s = it->second.text()) guid_.readText(*s);
}

Dictionary TemplateInfoWindowController::templateMetadata() const
{
    Dictionary d = description_kept_.value_or(Dictionary{{"TemplateName", "unnamed"}});
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"TemplateName", name_}, {"TemplateDescription", description_}, {"ArtistName", artist_},
        {"SongTitle", song_},    {"MusicTempo", tempo_},                {"EditorName", editor_},
    };
    // An emptied field does not erase its key: the kept value, if there is one, stays.
    for (const auto& [key, field] : fields)
        if (!field->text().isEmpty()) d[key] = field->text().toStdString();
    // toInt gives 0 for text that is no number, so "abc" and "0" both leave the kept count, while
    // "12" is stored, as text.
    if (clips_->text().trimmed().toInt() != 0) d["NumberOfClips"] = clips_->text().toStdString();
    if (!genre_->text().isEmpty()) d["Genre"] = genre_->text().toStdString();
    d["TemplateGUID"] = guid_.text();
    return d;
}

void TemplateInfoWindowController::setTemplateThumbnail(const QImage& image)
{
    thumbnail_ = image;
    thumbnailView_->setPixmap(QPixmap::fromImage(image));
}

bool TemplateInfoWindowController::nameIsSet() const { return !name_->text().trimmed().isEmpty(); }

}  // namespace qb
