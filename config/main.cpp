#include <QApplication>

#include "config/app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return config_main();
}
