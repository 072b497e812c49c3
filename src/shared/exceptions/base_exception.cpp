/*
 * Stores the code, message, optional details and stack trace, and renders the display text; what_
 * is filled last from toString, relying on being declared after the fields it reads.
 */
#include "shared/exceptions/base_exception.h"

namespace tavo {

BaseException::BaseException(QString code, QString message, std::optional<QString> details,
                             std::optional<QString> stackTrace)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)),
      stackTrace_(std::move(stackTrace)), what_(toString().toStdString()) {}

QString BaseException::toString() const {
    QString text = QStringLiteral("[%1] %2").arg(code_, message_);
    if (details_)
        text += QStringLiteral(" (%1)").arg(*details_);
    return text;
}

} // namespace tavo
