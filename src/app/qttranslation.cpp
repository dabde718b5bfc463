/*
 * One translator, owned by the application so that it outlives the call, is loaded and installed,
 * or deleted when either step fails.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QTranslator>

bool installQtTranslation(QCoreApplication &app, const QString &folder)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) &&
        QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}
