/*
 * Keeps the toasts shown now in a vector behind a list model. show gives each toast a rising id,
 * an accent colour and a single-shot timer that calls dismiss with that id after displayTime.
 * dismiss removes the row with that id, whether called by the timer or by a swipe. data maps each
 * role to a stored field or to the icon and alignment names.
 */
#include "app/shell/toast_list_model.h"

#include "app/themes/app_theme.h"
#include "app/themes/theme_palette.h"

namespace tavo {

QString toastIconName(ToastKind kind) {
    switch (kind) {
    case ToastKind::info:
        return QStringLiteral("info_outline");
    case ToastKind::success:
        return QStringLiteral("check_circle");
    case ToastKind::warning:
        return QStringLiteral("warning");
    case ToastKind::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enum, and gives an empty name.
    return {};
}

QString toastAlignmentName(ToastAlignment alignment) {
    switch (alignment) {
    case ToastAlignment::topCenter:
        return QStringLiteral("topCenter");
    case ToastAlignment::topLeft:
        return QStringLiteral("topLeft");
    case ToastAlignment::topRight:
        return QStringLiteral("topRight");
    case ToastAlignment::center:
        return QStringLiteral("center");
    case ToastAlignment::bottomCenter:
        return QStringLiteral("bottomCenter");
    case ToastAlignment::bottomLeft:
        return QStringLiteral("bottomLeft");
    case ToastAlignment::bottomRight:
        return QStringLiteral("bottomRight");
    }
    return {};
}

ToastListModel::ToastListModel(const AppTheme& theme, QObject* parent) : QAbstractListModel(parent), theme_(theme) {}

ToastListModel::~ToastListModel() = default;

QColor ToastListModel::accentOf(ToastKind kind) const {
    switch (kind) {
    case ToastKind::info:
        // Info and error follow the theme's primary and error colours, while success and warning
        // use fixed ARGB colours. The accent is read once in show, so a theme change does not
        // recolour a toast already shown.
        return theme_.colors().value(QStringLiteral("primary")).value<QColor>();
    case ToastKind::success:
        return argb(0xFF4CAF50);
    case ToastKind::warning:
        return argb(0xFFFFA000);
    case ToastKind::error:
        return theme_.colors().value(QStringLiteral("error")).value<QColor>();
    }
    return {};
}

void ToastListModel::show(const ToastRequest& request) {
    // Ids start at 1 and are not reused, so a timer whose toast was already swiped away finds no
    // row and does nothing.
    const int id = nextId_++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setInterval(displayTime);
    connect(timer.get(), &QTimer::timeout, this, [this, id] { dismiss(id); });
    timer->start();
    // New rows go at the end, so rows run oldest first.
    const int row = static_cast<int>(toasts_.size());
    beginInsertRows({}, row, row);
    toasts_.push_back({id, request, accentOf(request.kind), std::move(timer)});
    endInsertRows();
}

// Searches by id rather than by row, because rows shift as earlier toasts go. An unknown id
// changes nothing.
void ToastListModel::dismiss(int id) {
    for (std::size_t row = 0; row < toasts_.size(); ++row) {
        if (toasts_[row].id != id)
            continue;
        beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
        toasts_.erase(toasts_.begin() + static_cast<std::ptrdiff_t>(row));
        endRemoveRows();
        return;
    }
}

int ToastListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(toasts_.size());
}

QVariant ToastListModel::data(const QModelIndex& index, int role) const {
    // A row past the end gives an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Shown& toast = toasts_.at(static_cast<std::size_t>(index.row()));
    switch (role) {
    case IdRole:
        return toast.id;
    case KindRole:
        return static_cast<int>(toast.request.kind);
    case TitleRole:
        return toast.request.title;
    case DescriptionRole:
        // A toast with no description gives an empty string.
        return toast.request.description.value_or(QString());
    case IconRole:
        return toastIconName(toast.request.kind);
    case AccentRole:
        return toast.accent;
    case AlignmentRole:
        return toastAlignmentName(toast.request.alignment);
    default:
        return {};
    }
}

QHash<int, QByteArray> ToastListModel::roleNames() const {
    return {
        {IdRole, "toastId"},    {KindRole, "kind"},     {TitleRole, "title"},        {DescriptionRole, "description"},
        {IconRole, "iconName"}, {AccentRole, "accent"}, {AlignmentRole, "alignment"}};
}

} // namespace tavo
