// Draws the flag set's square SVG images as PNG files at build time. The images come from a
// Debian package, so they are drawn as trusted: Qt's SVG renderer otherwise leaves out shapes
// it deems too costly for untrusted input, and some flags would lose their emblems.
//
//   flagraster SIZE OUTPUT_FOLDER CODE=SVG_FILE...   writes OUTPUT_FOLDER/flag-CODE.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: flagraster SIZE OUTPUT_FOLDER CODE=SVG_FILE...\n");
        return 2;
    }
    const int size = QString::fromLocal8Bit(argv[1]).toInt();
    const QString folder = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = argument.indexOf(u'=');
        const QString code = argument.left(equals);
        const QString svg = argument.mid(equals + 1);
        QSvgRenderer renderer;
        renderer.setOptions(QtSvg::AssumeTrustedSource);
        if (equals <= 0 || !renderer.load(svg)) {
            std::fprintf(stderr, "flagraster: cannot read %s\n", qPrintable(svg));
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        const QString out = folder + QStringLiteral("/flag-") + code + QStringLiteral(".png");
        if (!image.save(out, "PNG")) {
            std::fprintf(stderr, "flagraster: cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}
