// The floor of a Qt 6 start-up on this machine: the smallest Widgets program that shows a window of
// text, as the programs' first screen shows its instructions. Built by bench/startup.sh:
//   g++ -O2 -fPIC -o qtfloor qtfloor.cpp $(pkg-config --cflags --libs Qt6Widgets)
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPalette>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QLabel label("To start just say a word that\nI know or type any letter.");
    label.setAlignment(Qt::AlignCenter);
    QFont font = label.font();
    font.setPointSize(36);
    font.setBold(true);
    font.setItalic(true);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::green);
    label.setPalette(palette);
    label.setAutoFillBackground(true);
    label.resize(960, 540);
    label.show();
    return app.exec();
}
