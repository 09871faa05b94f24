// Checks the interface language: the locale's choice, a complete English translation, the window in English and in the designed Chinese.
#include "windowrig.h"

#include "app/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Tests that check the interface language at three levels: the function that picks a language from
// a locale, the translation data, and a live window. The translation file is parsed into context
// and source pairs, which are looked up in the compiled English translator and also compared with
// the Chinese literals scanned out of the program's own sources. Installed translators and the
// remembered choice are state of the whole process, so the tests take back what they install or
// store. The window test without a translator depends on that, because it expects the bare source
// texts.
struct TsMessage
{
    QString context;
    QString source;
};

// Every message of the translation source file, with its context.
std::vector<TsMessage> tsMessages()
{
    // The checks here are EXPECT, not ASSERT, because ASSERT needs a function that returns void. A
    // file that fails to open gives an empty list, which the callers' own count checks also catch.
    QFile file(QStringLiteral(SIDEREON_TS_FILE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << SIDEREON_TS_FILE;
    QXmlStreamReader xml(&file);
    std::vector<TsMessage> messages;
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // A context's name comes before its messages, so the last name read holds for each source
        // until the next name replaces it.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            messages.push_back({context, xml.readElementText()});
    }
    // The loop also ends on malformed XML, since atEnd() turns true on an error. Without this
    // check a file cut short would just look like a shorter list.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

// The English translation installed for as long as it lives.
struct English
{
    English()
    {
        // A constructor cannot use ASSERT, so the result is kept for the test to assert before it
        // relies on the translation.
        loaded = translator.load(QStringLiteral(":/i18n/sidereon_en.qm"));
        QCoreApplication::installTranslator(&translator);
    }
    ~English() { QCoreApplication::removeTranslator(&translator); }
    QTranslator translator;
    bool loaded = false;
};

} // namespace

TEST(Language, ChineseUnderCAndChineseLocalesEnglishElsewhere)
{
    // The locale name outranks the list: an empty name or C.UTF-8 gives Chinese even though the
    // list says en-US.
    EXPECT_EQ(languageForLocale(QString(), {QStringLiteral("en-US")}), UiLanguage::Chinese);
    EXPECT_EQ(languageForLocale(QStringLiteral("C"), {QStringLiteral("C")}), UiLanguage::Chinese);
    EXPECT_EQ(languageForLocale(QStringLiteral("C.UTF-8"), {QStringLiteral("en-US")}), UiLanguage::Chinese);
    EXPECT_EQ(languageForLocale(QStringLiteral("POSIX"), {}), UiLanguage::Chinese);
    EXPECT_EQ(languageForLocale(QStringLiteral("zh_CN.UTF-8"), {QStringLiteral("zh-CN")}),
              UiLanguage::Chinese);
    EXPECT_EQ(languageForLocale(QStringLiteral("zh_TW.UTF-8"), {QStringLiteral("zh-Hant-TW")}),
              UiLanguage::Chinese);
    EXPECT_EQ(languageForLocale(QStringLiteral("en_US.UTF-8"), {QStringLiteral("en-US")}),
              UiLanguage::English);
    EXPECT_EQ(languageForLocale(QStringLiteral("de_DE.UTF-8"), {QStringLiteral("de-DE")}),
              UiLanguage::English);
    // LANGUAGE may put Chinese first under another locale.
    EXPECT_EQ(
        languageForLocale(QStringLiteral("en_GB.UTF-8"), {QStringLiteral("zh-CN"), QStringLiteral("en-GB")}),
        UiLanguage::Chinese);
}

TEST(Language, TheRememberedChoiceWins)
{
    rememberLanguage(QStringLiteral("en"));
    EXPECT_EQ(chosenLanguage(), UiLanguage::English);
    rememberLanguage(QStringLiteral("zh"));
    EXPECT_EQ(chosenLanguage(), UiLanguage::Chinese);
    // An empty code clears the stored choice, so the choice falls back to the system's language
    // and no later test inherits "zh".
    rememberLanguage(QString());
    EXPECT_EQ(rememberedLanguageCode(), QString());
    EXPECT_EQ(chosenLanguage(), systemLanguage());
}

TEST(Language, EveryTextHasAnEnglishTranslation)
{
    English english;
    ASSERT_TRUE(english.loaded);
    const std::vector<TsMessage> messages = tsMessages();
    // An empty or nearly empty list would let the loop below pass without checking anything.
    ASSERT_GT(messages.size(), 100u);
    for (const TsMessage &message : messages) {
        // The translator is asked directly because QCoreApplication::translate() returns the
        // source text when nothing is found, which would hide a gap. Here a missing message gives
        // an empty string.
        const QString translated = english.translator.translate(message.context.toUtf8().constData(),
                                                                message.source.toUtf8().constData());
        EXPECT_FALSE(translated.isEmpty())
            << message.context.toStdString() << ": " << message.source.toStdString();
        // English words only: no Chinese character is left.
        for (const QChar c : translated)
            EXPECT_FALSE(c.unicode() >= 0x3000 && c.unicode() < 0xa000)
                << message.source.toStdString() << " -> " << translated.toStdString();
    }
}

TEST(Language, TheWindowSpeaksEnglishUnderTheTranslation)
{
    English english;
    ASSERT_TRUE(english.loaded);
    // The rig is built after the translator is installed, so texts looked up during construction
    // already come out in English. It is also destroyed first, before the translator is removed.
    WindowRig rig;
    MainWindow &w = rig.window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Sky Coordinates"));
    EXPECT_EQ(readoutBox(w)->title(), QStringLiteral("Position"));
    EXPECT_EQ(windowAction(w, "preciseAction")->text(), QStringLiteral("Precise Mode"));
    rig.open(writePicture(rig.dir.filePath(QStringLiteral("sky.bmp")), testPicture(60, 40), "BMP"));
    // windowTitle() returns the raw title, with the [*] placeholder that Qt shows as an asterisk
    // only while the window is marked modified.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("sky.bmp[*] — Sky Coordinates"));
    EXPECT_EQ(pictureView(w)->statusTip(), QStringLiteral("Click a reference star"));
    // The report stays in its own words.
    EXPECT_EQ(reportLines(w).front(), QStringLiteral("源图文件："));
}

TEST(Language, TheWindowKeepsItsDesignedChineseWithoutIt)
{
    WindowRig rig;
    EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("天体坐标测量"));
    EXPECT_EQ(readoutBox(rig.window)->title(), QStringLiteral("坐标"));
    EXPECT_EQ(windowAction(rig.window, "preciseAction")->text(), QStringLiteral("精确模式"));
}

namespace {

// The string literals of a C++ source that hold Chinese, adjacent ones
// joined as the compiler joins them, comments left out.
QStringList chineseLiterals(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    QStringList found;
    QString joined;
    // inLiteral is true between two quotes. pending is true from the first opening quote until
    // flush(), so it spans the gap between adjacent literals.
    bool inLiteral = false;
    bool pending = false;
    const auto flush = [&] {
        if (pending && joined.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
            found.append(joined);
        joined.clear();
        pending = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inLiteral) {
            // An escaped quote must not end the literal, so the character after the backslash is
            // consumed here. \n becomes a real newline, to match the text read from the
            // translation file.
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                const QChar next = text[++i];
                joined += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
            } else if (c == QLatin1Char('"')) {
                // No flush yet, as another literal may follow: "天" "体" is collected as the single
                // text 天体.
                inLiteral = false;
            } else {
                joined += c;
            }
            continue;
        }
        // Quotes inside a comment must not open a literal. The text is not flushed, so literals on
        // either side of a comment line still join.
        if (c == QLatin1Char('/') && i + 1 < text.size() && text[i + 1] == QLatin1Char('/')) {
            i = text.indexOf(QLatin1Char('\n'), i);
            if (i < 0)
                break;
            continue;
        }
        // The search starts at i + 2, the earliest place a closing quote can stand: for '"'
        // opening at 10 it is found at 12.
        if (c == QLatin1Char('\'')) {
            // A character literal, '"' among them.
            i = text.indexOf(QLatin1Char('\''), i + 2);
            if (i < 0)
                break;
            flush();
            continue;
        }
        if (c == QLatin1Char('"')) {
            inLiteral = true;
            pending = true;
            continue;
        }
        // Any other visible character, such as a comma or a bracket, ends the run of adjacent
        // literals.
        if (!c.isSpace())
            flush();
    }
    // Covers a text still pending when the source ends or a break leaves the loop.
    flush();
    return found;
}

} // namespace

// Every Chinese text the window's code holds reaches the English
// translation: a text passed through a helper lupdate cannot see, or a file
// missing from the translated sources, would stay Chinese in English.
TEST(Language, EveryChineseTextOfTheWindowIsInTheTranslation)
{
    // Contexts are dropped, so a literal passes if its exact text occurs under any context.
    QStringList sources;
    for (const TsMessage &message : tsMessages())
        sources.append(message.source);
    // Named in itself in the language menu, so that either reader finds it.
    const QStringList inItself = {QStringLiteral("中文")};
    int checked = 0;
    for (const char *folder : {"app", "widgets"}) {
        const QDir dir(QStringLiteral(SIDEREON_SOURCE_DIR "/") + QLatin1String(folder));
        for (const QString &name : dir.entryList({QStringLiteral("*.cpp")}, QDir::Files)) {
            for (const QString &literal : chineseLiterals(dir.filePath(name))) {
                ++checked;
                EXPECT_TRUE(sources.contains(literal) || inItself.contains(literal))
                    << folder << "/" << name.toStdString() << ": " << literal.toStdString();
            }
        }
    }
    // entryList() returns nothing for a wrong folder, and the loops would then pass unnoticed.
    EXPECT_GT(checked, 100) << "the sources were read";
}

// Qt's own dialogs and buttons speak the interface's language: Chinese
// under the Chinese interface, English under the English one.
TEST(Language, QtsOwnDialogsAndButtonsSpeakTheInterfacesLanguage)
{
    // Finds only translators that are direct children of the application object, and returns a
    // copy, so deleting them later does not disturb a walk over children().
    const auto installedHere = [] {
        std::vector<QTranslator *> translators;
        for (QObject *child : QCoreApplication::instance()->children())
            if (auto *translator = qobject_cast<QTranslator *>(child))
                translators.push_back(translator);
        return translators;
    };
    const auto removeAll = [](const std::vector<QTranslator *> &translators) {
        for (QTranslator *translator : translators) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    };
    const std::vector<QTranslator *> before = installedHere();
    // Compares by pointer with the list taken at the start, so translators that were there before
    // are left alone.
    const auto added = [&] {
        std::vector<QTranslator *> now = installedHere();
        std::erase_if(
            now, [&](QTranslator *t) { return std::find(before.begin(), before.end(), t) != before.end(); });
        return now;
    };

    ASSERT_TRUE(installTranslation(*QCoreApplication::instance(), UiLanguage::Chinese));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("打开"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("另存为"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // A text with no translation comes back unchanged, which is how the program's own Chinese
    // shows.
    EXPECT_EQ(QCoreApplication::translate("MainWindow", "天体坐标测量"), QStringLiteral("天体坐标测量"));
    // The Chinese translators must go before English is installed, or they could still answer for
    // texts the English ones lack.
    removeAll(added());

    ASSERT_TRUE(installTranslation(*QCoreApplication::instance(), UiLanguage::English));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Open"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(QCoreApplication::translate("PictureWcs", "已按 FITS 文件头的 WCS 定标"),
              QStringLiteral("Calibrated by the WCS of the FITS header"));
    removeAll(added());
}
