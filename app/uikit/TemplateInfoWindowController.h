#pragma once
// The description of a template being made from a project: name, description, artist, song,
// tempo, editor, number of clips, genre, its GUID and thumbnail. Filled from a description
// dictionary, edited by the user, and read back as the dictionary written into the package.
// OK keeps what was typed (and needs a name); Cancel puts the fields back as they were shown.

#include "app/uikit/TemplateGuid.h"
#include "libs/common/Value.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QStringList>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qb {

class TemplateInfoWindowController : public QDialog {
    Q_OBJECT
public:
    explicit TemplateInfoWindowController(QWidget* parent = nullptr);

    // Keeps a copy and fills the fields from it; the GUID is read from its "TemplateGUID".
    void setTemplateMetadata(const Dictionary& description);
    void setFieldsFromDict(const Dictionary& description);
    // The kept description (or {"TemplateName": "unnamed"}) with the non-empty fields, a
    // non-zero number of clips and the GUID written over it.
    Dictionary templateMetadata() const;

    void setTemplateThumbnail(const QImage& image);
    QImage templateThumbnail() const { return thumbnail_; }
    bool nameIsSet() const;
    const TemplateGuid& guid() const { return guid_; }

    QLineEdit* nameField() const { return name_; }
    QLineEdit* descriptionField() const { return description_; }
    QLineEdit* artistField() const { return artist_; }
    QLineEdit* songField() const { return song_; }
    QLineEdit* tempoField() const { return tempo_; }
    QLineEdit* editorField() const { return editor_; }
    QLineEdit* clipsField() const { return clips_; }
    QLineEdit* genreField() const { return genre_; }
    QPushButton* setThumbnailButton() const { return setThumbnail_; }
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

signals:
    // The user asks to take the picture under the play head as the thumbnail.
    void templateThumbnailImageSet(TemplateInfoWindowController* controller);

private:
    QList<QLineEdit*> fields() const;

    QLabel* thumbnailView_;
    QLineEdit* name_;
    QLineEdit* description_;
    QLineEdit* artist_;
    QLineEdit* song_;
    QLineEdit* tempo_;
    QLineEdit* editor_;
    QLineEdit* clips_;
    QLineEdit* genre_;
    QPushButton* setThumbnail_;
    QDialogButtonBox* buttons_;
    QImage thumbnail_;
    // The fields as they were when the window was last shown, for Cancel.
    QStringList shownTexts_;
    std::optional<Dictionary> description_kept_;
    TemplateGuid guid_ = TemplateGuid::random();
};

}  // namespace qb
