// Every character of every translation must be drawable with the fonts the app resolves: Work Sans
// from the resources, and for what it lacks (kana, Han, ...) the fallbacks the system offers. A missing
// glyph is drawn as a box, so it fails here, naming the language, the character and the text.
#include "QtTestApplication.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

struct Text {
    QString language;
    QString text;
};

// The source and translated texts of every strings_*.ts file.
std::vector<Text> translationTexts(const QDir& folder) {
    std::vector<Text> texts;
    const QStringList files = folder.entryList({QStringLiteral("strings_*.ts")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString language = name.mid(8, name.size() - 11);
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && (xml.name() == u"source" || xml.name() == u"translation"))
                texts.push_back({language, xml.readElementText(QXmlStreamReader::IncludeChildElements)});
        }
        EXPECT_FALSE(xml.hasError()) << name.toStdString() << ": " << xml.errorString().toStdString();
    }
    return texts;
}

bool drawn(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return false;
    default:
        return true;
    }
}

// Laid out as the pages lay out text, so the font merging picks the same fallback fonts.
bool hasGlyph(const QFont& font, char32_t c) {
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty()) return false;
    for (const QGlyphRun& run : runs) {
        if (!run.rawFont().supportsCharacter(c)) return false;
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return false;
    }
    return true;
}

QString hex(char32_t c) { return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

TEST(TranslationGlyphTest, EveryCharacterOfEveryTranslationHasAGlyph) {
    Brannor::Velk::Testing::qtTestApplication();
    const int regular = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/WorkSans-Regular.ttf"));
    ASSERT_GE(regular, 0) << "Work Sans is not in the resources";
    for (const char* style : {"Medium", "SemiBold", "Bold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/WorkSans-%1.ttf").arg(QLatin1String(style)));
    const QString family = QFontDatabase::applicationFontFamilies(regular).value(0);
    ASSERT_FALSE(family.isEmpty());

    const std::vector<Text> texts = translationTexts(QDir(QStringLiteral(QORQT_L10N_DIR)));
    ASSERT_GT(texts.size(), 9U * 40U) << "the translation sources were not found in " << QORQT_L10N_DIR;

    // The weights the style uses: labels, headers, buttons, the lists of programs.
    std::vector<QFont> fonts;
    for (QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        QFont font(family);
        font.setPixelSize(13);
        font.setWeight(weight);
        fonts.push_back(font);
    }

    std::map<char32_t, bool> known;
    std::map<QString, std::set<char32_t>> missing;  // language -> characters
    std::map<QString, QString> example;             // language -> a text with one of them
    for (const Text& t : texts) {
        for (char32_t c : t.text.toUcs4()) {
            if (!drawn(c)) continue;
            auto found = known.find(c);
            if (found == known.end()) {
                bool all = true;
                for (const QFont& font : fonts) all = all && hasGlyph(font, c);
                found = known.emplace(c, all).first;
            }
            if (!found->second) {
                missing[t.language].insert(c);
                example.try_emplace(t.language, t.text);
            }
        }
    }
    for (const auto& [language, characters] : missing) {
        QStringList names;
        for (char32_t c : characters) names << hex(c) + QStringLiteral(" '") + QString::fromUcs4(&c, 1) + u'\'';
        ADD_FAILURE() << language.toStdString() << ": no glyph for " << characters.size() << " characters: "
                      << names.mid(0, 20).join(QStringLiteral(", ")).toStdString()
                      << (names.size() > 20 ? ", ..." : "") << " (for example in \""
                      << example[language].toStdString() << "\")";
    }
    EXPECT_GT(known.size(), 200U) << "too few characters checked: the CJK translations are missing";
}
