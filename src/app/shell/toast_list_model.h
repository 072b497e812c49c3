#pragma once

#include "shared/toast/app_toast.h"

#include <QAbstractListModel>
#include <QColor>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace tavo {

class AppTheme;

// The toast host of the app root: the toasts shown now, each with its icon, accent and place.
// A toast goes away by itself after 2.5 s or when swiped away; newer toasts stack below older ones.
class ToastListModel : public QAbstractListModel, public ToastHost {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
public:
    static constexpr std::chrono::milliseconds displayTime{2500};

    enum Role { IdRole = Qt::UserRole + 1, KindRole, TitleRole, DescriptionRole, IconRole, AccentRole, AlignmentRole };

    explicit ToastListModel(const AppTheme& theme, QObject* parent = nullptr);
    ~ToastListModel() override;

    void show(const ToastRequest& request) override;
    // Swiped away.
    Q_INVOKABLE void dismiss(int id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Shown {
        int id;
        ToastRequest request;
        QColor accent;
        std::unique_ptr<QTimer> timer;
    };
    QColor accentOf(ToastKind kind) const;

    const AppTheme& theme_;
    std::vector<Shown> toasts_;
    int nextId_ = 1;
};

// The icon name and the place name of a toast, as the screen draws them.
QString toastIconName(ToastKind kind);
QString toastAlignmentName(ToastAlignment alignment);

} // namespace tavo
