// Fuzz target of the Markdown parser: any bytes are model output, a record or a document
// shown in a Markdown view. What comes out is rich text for the view: no markup of the
// input's own gets through as markup, no link runs a script, and no block is longer than a
// view lays out at once.
#include "markdown/screens/MarkdownParser.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::MarkdownParser;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "markdown parser fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const corvela::MarkdownTheme theme{.codeBackground = QColor(240, 240, 240),
                                              .rule = QColor(200, 200, 200),
                                              .quote = QColor(120, 120, 120),
                                              .link = QColor(0, 0, 200),
                                              .imageRoot = QStringLiteral("/pelnor-images")};
    static const QRegularExpression dangerous(
        QStringLiteral(R"(<(script|iframe|object|embed|style)|href="\s*(javascript|data):)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression image(QStringLiteral(R"re(<img[^>]*src="([^"]*)")re"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString markdown =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const auto& block : MarkdownParser::parse(markdown, theme)) {
        check(block.html.size() <= MarkdownParser::kMaxBlockHtml + MarkdownParser::kPlainChunkChars,
              "a block too long to lay out");
        check(!dangerous.match(block.html).hasMatch(), "markup of the input got through");
        for (auto it = image.globalMatch(block.html); it.hasNext();) {
            const QString source = it.next().captured(1);
            check(source.startsWith(QStringLiteral("file:///pelnor-images/")) ||
                      source.startsWith(QStringLiteral("/pelnor-images/")),
                  "an image from outside the image folder");
        }
    }
    return 0;
}
