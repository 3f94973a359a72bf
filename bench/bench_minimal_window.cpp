// The peer of the clinic program's start: the least a Qt program built with the same flags does
// before its first window is drawn (one window of the main window's size with one label, right to
// left). "waits" times it on the same X server, alternated with the clinic program.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QWidget window;
    window.setObjectName(QStringLiteral("MinimalWindow"));
    window.setWindowTitle(QStringLiteral("پنجره"));
    window.setFixedSize(714, 527);
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("آزمودنی"), &window);
    label->setObjectName(QStringLiteral("MinimalLabel"));
    layout->addWidget(label);
    window.show();
    return QApplication::exec();
}
