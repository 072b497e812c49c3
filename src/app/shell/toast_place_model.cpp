/*
 * Filters a toast list down to the rows whose alignment-role text equals the chosen place. Setting
 * a new place re-runs the filter, and the source list is set through the toasts property.
 */
#include "app/shell/toast_place_model.h"

#include "app/shell/toast_list_model.h"

namespace tavo {

ToastPlaceModel::ToastPlaceModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setFilterRole(ToastListModel::AlignmentRole);
}

void ToastPlaceModel::setPlace(const QString& place) {
    if (place_ == place)
        return;
    place_ = place;
    invalidateRowsFilter();
    Q_EMIT placeChanged();
}

void ToastPlaceModel::setSourceModel(QAbstractItemModel* model) {
    if (model == sourceModel())
        return;
    QSortFilterProxyModel::setSourceModel(model);
    Q_EMIT toastsChanged();
}

bool ToastPlaceModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // The comparison is exact and case-sensitive, so an empty place_ keeps only rows whose
    // alignment converts to an empty string.
    return sourceModel()->index(sourceRow, 0, sourceParent).data(ToastListModel::AlignmentRole).toString() == place_;
}

} // namespace tavo
