// The interface language: the locale's or the remembered choice, and the translators that carry it.
#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace {

const QString kLanguageKey = QStringLiteral("interface/language");

} // namespace

UiLanguage languageForLocale(const QString &messagesLocale, const QStringList &uiLanguages)
{
    // The C locale is where the program has always spoken Chinese.
    const QString base = messagesLocale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX"))
        return UiLanguage::Chinese;
    if (uiLanguages.isEmpty())
        return UiLanguage::Chinese;
    const QString first = uiLanguages.first();
    if (first.startsWith(QLatin1String("zh"), Qt::CaseInsensitive) || first == QLatin1String("C"))
        return UiLanguage::Chinese;
    return UiLanguage::English;
}

UiLanguage systemLanguage()
{
    QString messages;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = qEnvironmentVariable(variable);
        if (!messages.isEmpty())
            break;
    }
    return languageForLocale(messages, QLocale::system().uiLanguages());
}

QString rememberedLanguageCode()
{
    const QString code = QSettings().value(kLanguageKey).toString();
    return code == QLatin1String("zh") || code == QLatin1String("en") ? code : QString();
}

void rememberLanguage(const QString &code)
{
    if (code.isEmpty())
        QSettings().remove(kLanguageKey);
    else
        QSettings().setValue(kLanguageKey, code);
}

UiLanguage chosenLanguage()
{
    const QString code = rememberedLanguageCode();
    if (code == QLatin1String("zh"))
        return UiLanguage::Chinese;
    if (code == QLatin1String("en"))
        return UiLanguage::English;
    return systemLanguage();
}

namespace {

// Qt's own texts (file dialogs, standard buttons) in `locale`, where
// Debian's qt6-translations-l10n has them.
void installQtTranslation(QCoreApplication &application, const QLocale &locale)
{
    auto *qt = new QTranslator(&application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

} // namespace

bool installTranslation(QCoreApplication &application, UiLanguage language)
{
    if (language != UiLanguage::English) {
        // The program's own texts are Chinese already; Qt's are English
        // until translated.
        installQtTranslation(application, QLocale(QLocale::Chinese, QLocale::China));
        return true;
    }
    auto *own = new QTranslator(&application);
    if (!own->load(QStringLiteral(":/i18n/sidereon_en.qm"))) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    // Qt's own buttons and dialogs in English too, whatever the locale.
    installQtTranslation(application, QLocale(QLocale::English));
    return true;
}
