#pragma once

#include <QString>
#include <QStringList>

namespace Brannor::Velk {

// The languages the app has translations for, as the tool takes them: lower-case codes.
const QStringList& screenshotLanguages();

// Why texts that a page shows are not in the language; empty when they are, or when the language
// cannot be told from its letters (the Latin-script languages). Japanese needs kana, Chinese Han
// characters without kana, Russian Cyrillic letters.
QString notInLanguage(const QString& language, const QStringList& shownTexts);

}  // namespace Brannor::Velk
