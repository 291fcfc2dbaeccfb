// The start window's yardstick: a bare Qt Quick window of the start window's shape (an
// application window of 1120 by 740 in the Fusion style, nothing inside), which writes the
// line the program writes once its first frame has been drawn.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "ApplicationWindow { width: 1120; height: 740; visible: true }\n");
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    bool shown = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&shown] {
            if (!shown) {
                shown = true;
                std::fprintf(stderr, "[diag] first frame\n");
                std::fflush(stderr);
            }
        },
        Qt::QueuedConnection);
    return app.exec();
}
