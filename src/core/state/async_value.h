#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace tavo {

// The state of an asynchronous holder: loading, data or error. Loading and error carry the last
// data value along, so screens can keep showing it.
template <typename T>
class AsyncValue {
public:
    enum class Form { loading, data, error };

    static AsyncValue loading(std::optional<T> previous = std::nullopt) {
        return AsyncValue(Form::loading, std::move(previous), nullptr);
    }
    static AsyncValue data(T value) { return AsyncValue(Form::data, std::move(value), nullptr); }
    static AsyncValue error(std::exception_ptr failure, std::optional<T> previous = std::nullopt) {
        return AsyncValue(Form::error, std::move(previous), std::move(failure));
    }

    Form form() const { return form_; }
    bool isLoading() const { return form_ == Form::loading; }
    bool hasData() const { return form_ == Form::data; }
    bool hasError() const { return form_ == Form::error; }
    // The current or last data value, whatever the form.
    const std::optional<T>& value() const { return value_; }
    std::exception_ptr error() const { return error_; }

    bool operator==(const AsyncValue& other) const {
        return form_ == other.form_ && value_ == other.value_ && error_ == other.error_;
    }

private:
    AsyncValue(Form form, std::optional<T> value, std::exception_ptr failure)
        : form_(form), value_(std::move(value)), error_(std::move(failure)) {}

    Form form_;
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace tavo
