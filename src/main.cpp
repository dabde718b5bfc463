#include "lintavo.h"
#include "threaddispatch.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    useQtEventLoopInQtThreads(); // faster transfers; before the application object
    QApplication app(argc, argv);
    lintavo window;
    window.show();
    return app.exec();
}
