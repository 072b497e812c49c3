/*
 * Each character is drawn on its own from a fixed alphabet with QRandomGenerator::system(). token
 * instead encodes raw random bytes as unpadded base64url, so 32 bytes give 43 characters.
 */
#include "random_text.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace tavo::devbackend {

namespace {

QString drawFrom(QLatin1StringView alphabet, int length) {
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += alphabet.at(
            static_cast<qsizetype>(QRandomGenerator::system()->bounded(static_cast<quint32>(alphabet.size()))));
    return text;
}

} // namespace

QString RandomText::alphanumeric(int length) {
    return drawFrom(QLatin1StringView("abcdefghijklmnopqrstuvwxyz0123456789"), length);
}

QString RandomText::digits(int length) {
    return drawFrom(QLatin1StringView("0123456789"), length);
}

QString RandomText::token(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace tavo::devbackend
