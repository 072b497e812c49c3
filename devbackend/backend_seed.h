#pragma once

#include "backend_records.h"

namespace tavo::devbackend {

// The data a fresh data file starts with: demo users (passwords hashed at creation), the local
// test gateway and a second site, the two agreements and the current versions.
class BackendSeed {
public:
    static BackendData create();
};

} // namespace tavo::devbackend
