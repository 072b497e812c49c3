#pragma once

#include "core/state/state_container.h"

#include <utility>

namespace tavo {

// A holder of a plain value. Setting an equal value tells nobody.
template <typename T>
class StateNotifier : public StateNotifierBase {
public:
    StateNotifier(StateContainer& container, QString name, T initial)
        : StateNotifierBase(container, std::move(name)), state_(std::move(initial)) {}

    const T& state() const { return state_; }

protected:
    void setState(T next) {
        if (next == state_)
            return;
        state_ = std::move(next);
        announceChange();
    }

private:
    T state_;
};

} // namespace tavo
