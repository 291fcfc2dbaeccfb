#pragma once

#include "markdown/screens/MarkdownBlock.h"
#include "markdown/screens/MarkdownTheme.h"

#include <QAbstractListModel>
#include <QColor>
#include <QQmlParserStatus>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <vector>

namespace corvela {

// The blocks of one Markdown text as rows, for a view that draws each block as rich text.
// Setting a new text keeps every row whose block did not change: the rows before and after
// the changed part stay, a changed part of the same length is announced as changed rows, and
// only the rest is removed and inserted, so live notes rewritten every few seconds do not
// rebuild what they still show. A change of colours or of the image folder rewrites every
// row. Made from QML, the text is parsed once, when every property has its first value.
// Main thread only.
class MarkdownModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(
        QColor codeBackground READ codeBackground WRITE setCodeBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor rule READ rule WRITE setRule NOTIFY themeChanged)
    Q_PROPERTY(QColor quote READ quote WRITE setQuote NOTIFY themeChanged)
    Q_PROPERTY(QColor link READ link WRITE setLink NOTIFY themeChanged)
    Q_PROPERTY(QString imageRoot READ imageRoot WRITE setImageRoot NOTIFY themeChanged)

public:
    enum Role { KindRole = Qt::UserRole + 1, HtmlRole };
    Q_ENUM(Role)

    explicit MarkdownModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] QString markdown() const { return markdown_; }
    void setMarkdown(const QString& markdown);

    [[nodiscard]] QColor codeBackground() const { return theme_.codeBackground; }
    void setCodeBackground(const QColor& colour);
    [[nodiscard]] QColor rule() const { return theme_.rule; }
    void setRule(const QColor& colour);
    [[nodiscard]] QColor quote() const { return theme_.quote; }
    void setQuote(const QColor& colour);
    [[nodiscard]] QColor link() const { return theme_.link; }
    void setLink(const QColor& colour);
    [[nodiscard]] QString imageRoot() const { return theme_.imageRoot; }
    void setImageRoot(const QString& folder);

    [[nodiscard]] const std::vector<MarkdownBlock>& blocks() const { return blocks_; }

    void classBegin() override;
    void componentComplete() override;

signals:
    void markdownChanged();
    void themeChanged();

private:
    template <typename Value> void setThemePart(Value MarkdownTheme::* part, const Value& value) {
        MarkdownTheme theme = theme_;
        theme.*part = value;
        setTheme(theme);
    }
    void setTheme(const MarkdownTheme& theme);
    void reparse();
    void show(std::vector<MarkdownBlock> blocks);

    QString markdown_;
    MarkdownTheme theme_;
    std::vector<MarkdownBlock> blocks_;
    bool building_ = false;
};

} // namespace corvela
