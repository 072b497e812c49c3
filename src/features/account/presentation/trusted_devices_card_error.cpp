/*
 * Resolves a load failure to a title and description, replacing the description with a fixed retry
 * hint when it equals the failure's raw text.
 */
#include "features/account/presentation/trusted_devices_card_error.h"

#include "shared/exceptions/failure_text.h"

namespace tavo {

ErrorMessage TrustedDevicesCardError::resolve(std::exception_ptr failure) {
    ErrorMessage message = resolveErrorMessage(failure);
    if (message.description == failureText(failure))
        message.description = QStringLiteral("服务暂时不可用，请稍后重试");
    return message;
}

} // namespace tavo
