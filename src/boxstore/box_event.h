#pragma once

#include "boxstore/box_key.h"
#include "boxstore/value.h"

namespace tavo::boxstore {

// A change of one key: its new value, or `deleted` (then `value` is null).
struct BoxEvent {
    BoxKey key;
    Value value;
    bool deleted = false;
};

} // namespace tavo::boxstore
