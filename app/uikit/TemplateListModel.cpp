/*
 * Gives Qt views a sorted copy of a template list. The list's change signal makes rebuild take and
 * sort a new copy. rowCount, templateAt and data read only that copy, so rows stay steady between
 * rebuilds.
 */
#include "app/uikit/TemplateListModel.h"

#include <algorithm>

namespace qb {

TemplateListModel::TemplateListModel(ZVTemplateArray& list, QObject* parent) : QAbstractListModel(parent), list_(list)
{
    connect(&list_, &ZVTemplateArray::templatesChanged, this, &TemplateListModel::rebuild);
    rebuild();
}

void TemplateListModel::rebuild()
{
    // The reset makes views drop their indexes, which after the sort could stand for other
    // templates.
    beginResetModel();
    sorted_ = list_.templates();
    // Stable, so templates of equal name keep the order of the shared list.
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const TemplatePtr& a, const TemplatePtr& b) {
        return QString::compare(a->templateName(), b->templateName(), Qt::CaseSensitive) < 0;
    });
    endResetModel();
}

int TemplateListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(sorted_.size());
}

TemplatePtr TemplateListModel::templateAt(int row) const
{
    // An invalid index has row -1 and so gets null too.
    if (row < 0 || row >= int(sorted_.size())) return nullptr;
    return sorted_[size_t(row)];
}

QVariant TemplateListModel::data(const QModelIndex& index, int role) const
{
    const TemplatePtr t = templateAt(index.row());
    if (!t || index.parent().isValid()) return {};
    switch (role) {
    case Qt::DisplayRole: return t->templateName();
    case Qt::DecorationRole: return t->templateThumbnail();
    case Qt::ToolTipRole:
    case DescriptionRole: return t->templateDescription();
    case ArtistSongRole: return t->artistSong();
    case ClipTimeAndCountRole: return t->clipTimeAndCount();
    case CanDeleteRole: return t->canDelete();
    case URLStringRole: return t->templateURLString();
    default: return {};
    }
}

}  // namespace qb
