/*
 * Turns any captured failure into one log line by rethrowing it and matching its type, most
 * specific first. The app's own failures give their own text, platform failures their code,
 * message and details, and std::exception or thrown strings give their text as is; anything else
 * reads "unknown error".
 */
#include "shared/exceptions/failure_text.h"

#include "platform/platform_exception.h"
#include "shared/exceptions/base_exception.h"

#include <string>

namespace tavo {

QString failureText(std::exception_ptr failure) {
    if (!failure)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(failure);
    } catch (const BaseException& e) {
        return e.toString();
    } catch (const PlatformException& e) {
        return QStringLiteral("PlatformException(%1, %2, %3)")
            .arg(e.code, e.message.value_or(QStringLiteral("null")),
                 e.details.isValid() ? e.details.toString() : QStringLiteral("null"));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& text) {
        return text;
    } catch (const std::string& text) {
        return QString::fromStdString(text);
    } catch (const char* text) {
        return QString::fromUtf8(text);
    } catch (...) {
    }
    // Reached only by a thrown value that matches none of the handlers above.
    return QStringLiteral("unknown error");
}

} // namespace tavo
