// The bare reference window on its own.

#include "window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    BareWindow window({});
    window.showCentred();
    return app.exec();
}
