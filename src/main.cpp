#include "lintavo.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    lintavo window;
    window.show();
    return app.exec();
}
