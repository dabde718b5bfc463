#include "commandline.h"
#include "lintavo.h"
#include "qttranslation.h"
#include "threaddispatch.h"

#include "lintavo_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>

#include <cstdio>

namespace {
void parseCommandLine(QCoreApplication &app, QCommandLineParser &parser)
{
    installQtTranslation(app, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    describeCommandLine(parser);
    // Answers --help and --version, and refuses unknown options, by exiting.
    parser.process(app);
}

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
} // namespace

int main(int argc, char *argv[])
{
    useQtEventLoopInQtThreads(); // faster transfers; before the application object
    QCoreApplication::setApplicationName(QStringLiteral("lintavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LINTAVO_VERSION));
    QCommandLineParser parser;
    if (asksOnlyForText(argumentList(argc, argv))) {
        // No display is opened for these.
        QCoreApplication app(argc, argv);
        parseCommandLine(app, parser);
        return 0;
    }

    // Laid out in logical pixels at any DPI; a 1.5 scale stays 1.5.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    parseCommandLine(app, parser);
    if (parser.positionalArguments().size() > 1) {
        std::fputs("lintavo：只能给出一个 Doi 号。\n", stderr);
        return 1;
    }

    lintavo window;
    const QString doi = doiArgument(parser);
    if (!doi.isEmpty())
        window.fillDoi(doi);
    window.show();
    return app.exec();
}
