/*
 * Builds the messages of box store failures: toString joins the virtual type name with the
 * message, and BoxIoError appends the system's text for its error number.
 */
#include "boxstore/box_store_error.h"

#include <cstring>

namespace tavo::boxstore {

std::string BoxStoreError::toString() const {
    return typeName() + "(" + what() + ")";
}

BoxIoError::BoxIoError(const std::string& message, int errorNumber)
    : BoxStoreError(message + ": " + std::strerror(errorNumber)), errorNumber_(errorNumber) {}

} // namespace tavo::boxstore
