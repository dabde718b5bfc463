#include "app/batchrun.h"
#include "app/commandline.h"
#include "app/qttranslation.h"
#include "app/shutdownsignals.h"
#include "app/singlewindow.h"
#include "app/threaddispatch.h"
#include "window/lintavo.h"

#include "lintavo_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>

#include <vector>

namespace {
QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void installTranslation(QCoreApplication &app)
{
    installQtTranslation(app, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}

// Help, version and a wrong command line need no display. --help-all lists
// the window options that only a GUI application knows, so it gets one on
// a platform that needs no display either.
int answerWithoutWindow(int argc, char *argv[], const QStringList &own)
{
    if (!asksForQtHelp(own)) {
        QCoreApplication app(argc, argv);
        installTranslation(app);
        return answerInText(own);
    }
    std::vector<QByteArray> kept;
    for (const QString &argument : own)
        kept.push_back(argument.toLocal8Bit());
#ifndef Q_OS_WIN
    kept.push_back("-platform");
    kept.push_back("minimal");
#endif
    std::vector<char *> pointers;
    for (QByteArray &argument : kept)
        pointers.push_back(argument.data());
    int count = int(pointers.size());
    pointers.push_back(nullptr);
    QApplication app(count, pointers.data());
    installTranslation(app);
    return answerInText(own);
}
} // namespace

int main(int argc, char *argv[])
{
    useQtEventLoopInQtThreads(); // faster transfers; before the application object
    QCoreApplication::setApplicationName(QStringLiteral("lintavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LINTAVO_VERSION));
    const QStringList own = withoutQtOptions(argumentList(argc, argv));
    if (asksOnlyForText(own))
        return answerWithoutWindow(argc, argv, own);
    if (const std::optional<BatchRequest> batch = batchRequest(own)) {
        QCoreApplication app(argc, argv); // no display needed
        installTranslation(app);
        return runBatch(*batch);
    }

    // Laid out in logical pixels at any DPI; a 1.5 scale stays 1.5.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    installTranslation(app);
    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(own);

    const QString doi = doiArgument(parser);
    SingleWindow single;
    if (single.handOver(doi))
        return 0;
    lintavo window;
    closeOnShutdown(&window);
    if (!doi.isEmpty())
        window.fillDoi(doi);
    window.show();
    single.listen([&window](const QString &handed) { return window.takeHandedDoi(handed); });
    return app.exec();
}
