// The yardsticks of the start-up benchmark, built with the program's own flags: a Qt Widgets hello
// world (one label in a window), or with an argument WxH an empty window of that size (the program's
// main window without anything in it).
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList size = argc > 1 ? QString::fromLocal8Bit(argv[1]).split(QLatin1Char('x')) : QStringList();
    if (size.size() == 2) {
        QWidget bare;
        bare.setFixedSize(size[0].toInt(), size[1].toInt());
        bare.show();
        return app.exec();
    }
    QLabel label(QStringLiteral("Hello, reef"));
    label.show();
    return app.exec();
}
