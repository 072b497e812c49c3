/*
 * Chooses, entry by entry, whether a gRPC metadata value goes out unchanged or percent-encoded.
 */
#include "core/network/grpc/channel/metadata_encoding.h"

#include <QString>
#include <QUrl>

#include <algorithm>

namespace tavo {

namespace {

// A key that is only "-bin" is not binary: the suffix needs at least one character before it.
bool isBinaryKey(std::string_view key) {
    return key.size() > 4 && key.substr(key.size() - 4) == "-bin";
}

bool isPrintableAscii(const std::string& value) {
    return std::all_of(value.cbegin(), value.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7E;
    });
}

} // namespace

std::string encodeMetadataValue(std::string_view key, const std::string& value) {
    if (isBinaryKey(key) || isPrintableAscii(value))
        return value;
    // The bytes are read as UTF-8, then every byte outside letters, digits and "-._~" becomes %XX.
    return QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
}

} // namespace tavo
