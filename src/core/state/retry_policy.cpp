/*
 * Decides whether a failed build is worth retrying by rethrowing the failure and matching it
 * against the standard programming-error types.
 */
#include "core/state/retry_policy.h"

#include <any>
#include <functional>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <variant>

namespace tavo {

bool RetryPolicy::retries(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::logic_error&) {
        return false;
    } catch (const std::bad_optional_access&) {
        return false;
    } catch (const std::bad_variant_access&) {
        return false;
    } catch (const std::bad_cast&) {
        return false;
    } catch (const std::bad_function_call&) {
        return false;
    } catch (...) {
        // Any other failure, including one not derived from std::exception, is retried.
        return true;
    }
}

} // namespace tavo
