#pragma once

#include "features/logs/application/activities_notifier.h"
#include "shared/entities/brightness.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tavo {

// The logs screen's rows over the activity log: row 0 is the newest entry. New entries are
// inserted at the top and trimmed ones removed at the bottom (never a reset), so a view that
// the user has scrolled away keeps its place.
class ActivityListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavo::ActivitiesNotifier* activities READ notifier WRITE setNotifier NOTIFY notifierChanged)
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY darkChanged)
    // "loading", "error" or "data".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { timeRole = Qt::UserRole + 1, messageRole, kindColorRole, kindRole };

    explicit ActivityListModel(QObject* parent = nullptr);

    bool isDark() const { return brightness_ == Brightness::dark; }
    void setDark(bool dark);
    QString status() const;
    QString errorText() const;
    int count() const { return static_cast<int>(records_.size()); }

    ActivitiesNotifier* notifier() const { return notifier_; }
    void setNotifier(ActivitiesNotifier* notifier);
    // The record shown in `row` (newest first).
    const ActivityRecord& recordAt(int row) const { return records_.at(records_.size() - 1 - row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void notifierChanged();
    void darkChanged();
    void statusChanged();
    void countChanged();

private:
    void follow();
    // Applies the holder's list as row insertions at the top and removals at the bottom.
    void applyList(const ActivityList& next);

    QPointer<ActivitiesNotifier> notifier_;
    QMetaObject::Connection connection_;
    Brightness brightness_ = Brightness::light;
    // Oldest first, as the holder keeps them.
    ActivityList records_;
};

} // namespace tavo
