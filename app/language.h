// The user interface's language: Chinese (the source texts) or English, chosen from the locale or the settings.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// The languages the window speaks. Chinese is the program's own, its texts
// are the source texts; English comes from the compiled translation.
enum class UiLanguage { Chinese, English };

// The language a locale asks for: Chinese when the messages locale (the
// first set of LC_ALL, LC_MESSAGES, LANG) is unset, C or POSIX, or when the
// first of uiLanguages is Chinese; English otherwise.
UiLanguage languageForLocale(const QString &messagesLocale, const QStringList &uiLanguages);

// The same for this process's environment and QLocale::system().
UiLanguage systemLanguage();

// The language chosen in the program (QSettings), if any; else the
// system's.
UiLanguage chosenLanguage();
// Remembers a choice for the next start; "" (std::nullopt) follows the system again.
void rememberLanguage(const QString &code);
// "zh", "en", or "" when the system decides.
QString rememberedLanguageCode();

// Installs the English translation into the application when `language`
// is English, and Qt's own dialog and button texts in the language either
// way, where Qt ships them (Chinese: "打开", "另存为", "确定", "取消").
// Returns false when the English translation could not be loaded.
bool installTranslation(QCoreApplication &application, UiLanguage language);
