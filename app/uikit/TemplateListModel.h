#pragma once
// The shared template list as a browser shows it: sorted by the upper-case name (plain string
// comparison), re-sorted whenever the shared list changes.

#include "app/uikit/ZVTemplateArray.h"

#include <QAbstractListModel>

namespace qb {

class TemplateListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ArtistSongRole = Qt::UserRole + 1,
        DescriptionRole,
        ClipTimeAndCountRole,
        CanDeleteRole,
        URLStringRole,
    };

    explicit TemplateListModel(ZVTemplateArray& list = ZVTemplateArray::sharedInstance(), QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: templateName; decoration: the thumbnail; the roles above.
    QVariant data(const QModelIndex& index, int role) const override;

    TemplatePtr templateAt(int row) const;

private:
    void rebuild();

    ZVTemplateArray& list_;
    std::vector<TemplatePtr> sorted_;
};

}  // namespace qb
