/*
 * Holds the parsed blocks of one text as list rows and keeps them in step with the text and the
 * theme. Every setter ends in reparse, which runs the parser over the whole text and passes the
 * result to show; show compares it with the current rows and announces only the difference.
 * Between classBegin and componentComplete the setters just store their values.
 */
#include "markdown/screens/MarkdownModel.h"

#include "markdown/screens/MarkdownParser.h"

namespace corvela {

MarkdownModel::MarkdownModel(QObject* parent) : QAbstractListModel(parent) {}

int MarkdownModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(blocks_.size());
}

QVariant MarkdownModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const MarkdownBlock& block = blocks_[static_cast<size_t>(index.row())];
    switch (role) {
    case KindRole:
        return static_cast<int>(block.kind);
    case HtmlRole:
    case Qt::DisplayRole:
        return block.html;
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownModel::roleNames() const {
    return {{KindRole, "kind"}, {HtmlRole, "html"}};
}

void MarkdownModel::setMarkdown(const QString& markdown) {
    if (markdown == markdown_) {
        return;
    }
    markdown_ = markdown;
    reparse();
    emit markdownChanged();
}

void MarkdownModel::setCodeBackground(const QColor& colour) {
    setThemePart(&MarkdownTheme::codeBackground, colour);
}

void MarkdownModel::setRule(const QColor& colour) {
    setThemePart(&MarkdownTheme::rule, colour);
}

void MarkdownModel::setQuote(const QColor& colour) {
    setThemePart(&MarkdownTheme::quote, colour);
}

void MarkdownModel::setLink(const QColor& colour) {
    setThemePart(&MarkdownTheme::link, colour);
}

void MarkdownModel::setImageRoot(const QString& folder) {
    setThemePart(&MarkdownTheme::imageRoot, folder);
}

// The setters for single colours and the image folder come here with a changed copy of the theme,
// so one comparison stops needless parsing for all of them.
void MarkdownModel::setTheme(const MarkdownTheme& theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    reparse();
    emit themeChanged();
}

void MarkdownModel::classBegin() {
    // Only QML makes this call; a model created from C++ never enters this state and parses at
    // each change.
    building_ = true;
}

void MarkdownModel::componentComplete() {
    building_ = false;
    reparse();
}

void MarkdownModel::reparse() {
    if (!building_) {
        show(MarkdownParser::parse(markdown_, theme_));
    }
}

// Finds the equal rows at both ends and changes only the middle. Old A B C D and new A X D give
// head 1 and tail 1, so the middles are 2 and 1 long: B is overwritten by X and row 2 is removed.
void MarkdownModel::show(std::vector<MarkdownBlock> blocks) {
    const auto oldSize = static_cast<qsizetype>(blocks_.size());
    const auto newSize = static_cast<qsizetype>(blocks.size());
    qsizetype head = 0;
    while (head < oldSize && head < newSize && blocks_[head] == blocks[head]) {
        ++head;
    }
    qsizetype tail = 0;
    // Limited to what the head left over, so that no row counts twice: from A A to A, head is 1
    // and tail must stay 0.
    while (tail < oldSize - head && tail < newSize - head &&
           blocks_[oldSize - 1 - tail] == blocks[newSize - 1 - tail]) {
        ++tail;
    }
    const qsizetype oldMiddle = oldSize - head - tail;
    const qsizetype newMiddle = newSize - head - tail;
    const qsizetype changed = std::min(oldMiddle, newMiddle);
    for (qsizetype i = head; i < head + changed; ++i) {
        blocks_[i] = std::move(blocks[i]);
    }
    if (changed > 0) {
        // Sent before rows are removed or inserted, while these indexes still match the row count
        // the view knows.
        emit dataChanged(index(static_cast<int>(head)),
                         index(static_cast<int>(head + changed - 1)));
    }
    const qsizetype at = head + changed;
    if (oldMiddle > newMiddle) {
        beginRemoveRows({}, static_cast<int>(at), static_cast<int>(at + oldMiddle - newMiddle - 1));
        blocks_.erase(blocks_.begin() + at, blocks_.begin() + at + (oldMiddle - newMiddle));
        endRemoveRows();
    } else if (newMiddle > oldMiddle) {
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + newMiddle - oldMiddle - 1));
        // Only the blocks from `at` on are taken; those of the changed rows before it have already
        // been moved out.
        blocks_.insert(blocks_.begin() + at, std::make_move_iterator(blocks.begin() + at),
                       std::make_move_iterator(blocks.begin() + at + (newMiddle - oldMiddle)));
        endInsertRows();
    }
}

} // namespace corvela
