/*
 * Maps the interface language index to Qt's own translation file. Keeps at most one such
 * translator installed in the application, removing and deleting the previous one before the next
 * is loaded.
 */
#include "terminal/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

QString QtTranslationName(int languageIndex)
{
    // Only indexes 1 and 2 have a file. 0 and any other index give an empty name, so Qt keeps its
    // English texts.
    switch (languageIndex) {
    case 1:
        return QStringLiteral("qtbase_zh_CN");
    case 2:
        return QStringLiteral("qtbase_zh_TW");
    default:
        return {};
    }
}

bool UseQtTranslation(int languageIndex)
{
    // One translator for the program, replaced when the user picks another language.
    static QPointer<QTranslator> installed;
    // The QPointer reads null once the translator has been destroyed, so the old one is removed
    // only while it still exists.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QString name = QtTranslationName(languageIndex);
    // English needs no file. The old translator is already gone at this point, which counts as
    // success.
    if (name.isEmpty())
        return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
