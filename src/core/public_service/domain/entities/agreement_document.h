#pragma once

#include <QString>

namespace tavo {

// The user licence agreement or the privacy policy as the backend serves it; only the title and
// the content are shown.
struct AgreementDocument {
    QString title;
    QString content;
    bool operator==(const AgreementDocument&) const = default;
};

// Which of the two documents.
enum class AgreementKind { userAgreement, privacyPolicy };

} // namespace tavo
