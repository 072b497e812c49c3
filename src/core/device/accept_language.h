#pragma once

#include <QString>
#include <QStringList>

namespace tavo {

// The "accept-language" value: one tag per preferred locale (language, or language-REGION;
// deprecated codes replaced, script dropped), the first without a weight and the i-th with
// ";q=" and 1 − 0.1 × i in two decimals, clamped to 0.10 … 0.90. `current` stands in for an
// empty list. Repeated tags (Qt lists expanded forms of one locale) are kept once.
QString buildAcceptLanguageHeader(const QStringList& preferredLocales, const QString& current);

} // namespace tavo
