// The yardstick of the start-up benchmark: the least a Qt Widgets program
// does to show one frameless window of the player's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setFixedSize(428, 102);
    window.move(480, 0);
    window.show();
    return app.exec();
}
