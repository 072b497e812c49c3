/*
 * Turns the notifier's activity list, kept oldest first, into rows with the newest at row 0, so
 * row r reads records_[size - 1 - r]. Each state change goes through follow into applyList.
 * applyList reports the difference from the current list as removals of bottom rows and insertions
 * at the top. It falls back to a reset only when the lists share nothing. A theme change only
 * announces new kind colours.
 */
#include "activity_list_model.h"

#include "features/logs/presentation/activity_item_style.h"
#include "shared/exceptions/failure_text.h"

namespace tavo {

ActivityListModel::ActivityListModel(QObject* parent) : QAbstractListModel(parent) {}

void ActivityListModel::setDark(bool dark) {
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    if (brightness == brightness_)
        return;
    brightness_ = brightness;
    // Only kindColorRole is named, because time and message text do not depend on the theme.
    if (!records_.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {kindColorRole});
    Q_EMIT darkChanged();
}

void ActivityListModel::setNotifier(ActivitiesNotifier* notifier) {
    if (notifier_ == notifier)
        return;
    disconnect(connection_);
    notifier_ = notifier;
    // Connects first, then follow reads the current state at once, so rows exist without waiting
    // for the next change.
    if (notifier_)
        connection_ = connect(notifier_, &StateNotifierBase::stateChanged, this, &ActivityListModel::follow);
    Q_EMIT notifierChanged();
    follow();
}

QString ActivityListModel::status() const {
    // With no notifier the model reports loading, not an empty log.
    if (!notifier_ || notifier_->state().isLoading())
        return QStringLiteral("loading");
    return notifier_->state().hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

QString ActivityListModel::errorText() const {
    if (!notifier_ || !notifier_->state().hasError())
        return {};
    return failureText(notifier_->state().error());
}

void ActivityListModel::follow() {
    // A state without a value, while loading or after an error, is treated as an empty list, which
    // removes all rows.
    applyList(notifier_ ? notifier_->state().value().value_or(ActivityList{}) : ActivityList{});
    Q_EMIT statusChanged();
}

void ActivityListModel::applyList(const ActivityList& next) {
    const qsizetype before = records_.size();
    // The old entries still listed: they start the new list, after the trimmed oldest ones.
    qsizetype trimmed = before;
    if (!next.isEmpty()) {
        // The overlap must be the whole tail of the current list, starting at the new list's first
        // entry. Example: for [a, b, c, d] and next [c, d, e], at is 2 and the tail [c, d]
        // matches, so trimmed is 2 and kept is 2. Rows 2 and 3 (b and a) are removed, and e is
        // inserted as row 0.
        const qsizetype at = records_.indexOf(next.first());
        if (at >= 0 && before - at <= next.size() && std::equal(records_.cbegin() + at, records_.cend(), next.cbegin()))
            trimmed = at;
    }
    const qsizetype kept = before - trimmed;
    // A first load from empty takes the insertion path instead. kept is 0 but before is also 0, so
    // every entry arrives as an inserted row.
    if (kept == 0 && before > 0) {
        // Nothing in common (cleared, or replaced by a fresh load): start over.
        beginResetModel();
        records_ = next;
        endResetModel();
    } else {
        if (trimmed > 0) {
            // The oldest entries are the last rows.
            beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(before - 1));
            records_.remove(0, trimmed);
            endRemoveRows();
        }
        const qsizetype added = next.size() - kept;
        if (added > 0) {
            beginInsertRows({}, 0, static_cast<int>(added - 1));
            records_.append(next.sliced(kept));
            endInsertRows();
        }
    }
    // A change that trims as many entries as it adds keeps the count, so countChanged is not
    // emitted.
    if (records_.size() != before)
        Q_EMIT countChanged();
}

int ActivityListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ActivityListModel::data(const QModelIndex& index, int role) const {
    // Rows at or past count yield an invalid variant.
    if (!index.isValid() || index.row() >= count())
        return {};
    const ActivityRecord& record = recordAt(index.row());
    switch (role) {
    case timeRole:
        return activityTimeText(record.timestamp);
    case messageRole:
    // DisplayRole shares the message, so generic views show the text.
    case Qt::DisplayRole:
        return record.message;
    case kindColorRole:
        return activityTypeColor(record.type, brightness_);
    case kindRole:
        return activityTypeName(record.type);
    default:
        return {};
    }
}

QHash<int, QByteArray> ActivityListModel::roleNames() const {
    return {{timeRole, "time"}, {messageRole, "message"}, {kindColorRole, "kindColor"}, {kindRole, "kind"}};
}

} // namespace tavo
