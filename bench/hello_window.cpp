// The yardstick of the start-up benchmark: a Qt Widgets hello world (one label in a window),
// built with the program's own flags.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello, reef"));
    label.show();
    return app.exec();
}
