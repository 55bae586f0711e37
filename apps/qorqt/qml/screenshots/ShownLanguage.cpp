/*
 * Judges from the Unicode script of each character whether a page's texts can be in the language
 * asked for, and splits the build's comma-separated language list once, on first use.
 */
#include "ShownLanguage.h"

#include <algorithm>
#include <functional>

namespace Brannor::Velk {

namespace {

bool anyCharacter(const QStringList& texts, const std::function<bool(QChar::Script)>& wanted) {
    return std::any_of(texts.begin(), texts.end(), [&](const QString& text) {
        return std::any_of(text.begin(), text.end(), [&](QChar c) { return wanted(c.script()); });
    });
}

bool isKana(QChar::Script script) { return script == QChar::Script_Hiragana || script == QChar::Script_Katakana; }

}  // namespace

const QStringList& screenshotLanguages() {
    static const QStringList languages = QStringLiteral(QORQT_LANGUAGES).split(QLatin1Char(','));
    return languages;
}

QString notInLanguage(const QString& language, const QStringList& shownTexts) {
    // One kana character in one of the texts is enough. An empty list holds none, so it gets a
    // reason too, as for Chinese and Russian.
    if (language == QLatin1String("ja") && !anyCharacter(shownTexts, isKana)) return QStringLiteral("no Japanese text");
    // Japanese mixes kana with Han, so Han alone proves nothing: "設定する" is refused for its kana,
    // while "设置" passes.
    if (language == QLatin1String("zh") &&
        (anyCharacter(shownTexts, isKana) || !anyCharacter(shownTexts, [](QChar::Script s) { return s == QChar::Script_Han; })))
        return QStringLiteral("no Chinese text");
    if (language == QLatin1String("ru") &&
        !anyCharacter(shownTexts, [](QChar::Script s) { return s == QChar::Script_Cyrillic; }))
        return QStringLiteral("no Russian text");
    return {};
}

}  // namespace Brannor::Velk
