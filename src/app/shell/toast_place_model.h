#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace tavo {

// The toasts of one place on the window ("topCenter", "bottomCenter", …), so that each toast is
// made once, in the stack of its place, and not once per place.
class ToastPlaceModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* toasts READ sourceModel WRITE setSourceModel NOTIFY toastsChanged)
    Q_PROPERTY(QString place READ place WRITE setPlace NOTIFY placeChanged)
public:
    explicit ToastPlaceModel(QObject* parent = nullptr);

    QString place() const { return place_; }
    void setPlace(const QString& place);
    void setSourceModel(QAbstractItemModel* model) override;

Q_SIGNALS:
    void toastsChanged();
    void placeChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString place_;
};

} // namespace tavo
