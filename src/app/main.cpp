#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Reefcanvas Pro"));
    window.resize(1550, 1020);
    window.show();
    return app.exec();
}
