#pragma once

#include "backend_records.h"

#include <QByteArray>

namespace tavo::devbackend {

// The data file's JSON form. Dates are ISO-8601 UTC texts.
class BackendDataJson {
public:
    // Throws std::runtime_error on text that is not a JSON object.
    static BackendData parse(const QByteArray& json);
    static QByteArray serialize(const BackendData& data);
};

} // namespace tavo::devbackend
