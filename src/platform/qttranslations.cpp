/*
 * Loads the qtbase catalogue for a locale and installs it application-wide, or discards the
 * translator.
 */
#include "platform/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void installQtTranslations(const QLocale &locale)
{
    // installTranslator() takes no ownership, so the application object, which must already exist,
    // is the parent.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
