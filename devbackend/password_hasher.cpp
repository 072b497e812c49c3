#include "password_hasher.h"

#include <crypt.h>

#include <memory>
#include <stdexcept>

namespace tavo::devbackend {

namespace {

// crypt_r with its own (large, zero-initialised) work area, so calls from several threads
// do not share state.
QByteArray cryptWith(const QByteArray& password, const QByteArray& setting) {
    auto work = std::make_unique<crypt_data>();
    const char* result = crypt_r(password.constData(), setting.constData(), work.get());
    if (result == nullptr || result[0] == '*')
        return {};
    return QByteArray(result);
}

} // namespace

QString PasswordHasher::hash(const QString& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // No random bytes passed: libcrypt draws the salt from the operating system.
    if (crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt) == nullptr)
        throw std::runtime_error("crypt_gensalt_rn failed");
    const QByteArray hashed = cryptWith(password.toUtf8(), QByteArray(salt));
    if (hashed.isEmpty())
        throw std::runtime_error("crypt_r failed");
    return QString::fromLatin1(hashed);
}

bool PasswordHasher::verify(const QString& password, const QString& hash) {
    if (!hash.startsWith(QLatin1String("$6$")))
        return false;
    const QByteArray expected = hash.toLatin1();
    const QByteArray actual = cryptWith(password.toUtf8(), expected);
    if (actual.size() != expected.size())
        return false;
    // Compare every byte, so the time taken does not tell how much matched.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        difference |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return difference == 0;
}

} // namespace tavo::devbackend
