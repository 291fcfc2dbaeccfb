#pragma once

#include "binding/KeyedDiff.h"

#include <QAbstractListModel>

#include <algorithm>
#include <utility>
#include <vector>

namespace corvela {

// What every list model of the screens has in QML: its number of rows.
class RowModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

signals:
    void countChanged();
};

// The base of the screens' list models: the rows as values, each edit announced as the rows
// it touches (never a reset but by reset()), so a view keeps its delegates. The owner feeds
// it from its part's row-level signals, or with replaceAll() where the part rebuilds the whole
// list. A subclass names its roles and reads a row's role. Main thread only.
template <typename Row> class ListModel : public RowModel {
public:
    using RowModel::RowModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!checkIndex(index,
                        CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
            return {};
        }
        return roleData(rows_[static_cast<std::size_t>(index.row())], role);
    }

    const std::vector<Row>& rows() const { return rows_; }

    void insertAt(int row, Row value) {
        beginInsertRows({}, row, row);
        rows_.insert(rows_.begin() + row, std::move(value));
        endInsertRows();
        emit countChanged();
    }
    void append(Row value) { insertAt(static_cast<int>(rows_.size()), std::move(value)); }
    // Announces the row only when its value differs.
    void changeAt(int row, Row value) {
        Row& current = rows_[static_cast<std::size_t>(row)];
        if (current == value) {
            return;
        }
        current = std::move(value);
        emit dataChanged(index(row), index(row));
    }
    void removeAt(int row) {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
        emit countChanged();
    }
    // Moves the row at `from` up to `to` (to < from).
    void moveUp(int from, int to) {
        beginMoveRows({}, from, from, {}, to);
        auto first = rows_.begin();
        std::rotate(first + to, first + from, first + from + 1);
        endMoveRows();
    }
    // Makes the rows `after`, announcing only what the keyed diff finds changed. An empty
    // model's first rows come as one insertion, so a long list is not announced row by row.
    template <typename KeyOf> void replaceAll(std::vector<Row> after, KeyOf keyOf) {
        if (rows_.empty()) {
            if (!after.empty()) {
                beginInsertRows({}, 0, static_cast<int>(after.size()) - 1);
                rows_ = std::move(after);
                endInsertRows();
                emit countChanged();
            }
            return;
        }
        for (const KeyedEdit& edit : keyedDiff(rows_, after, keyOf)) {
            switch (edit.kind) {
            case KeyedEdit::Kind::remove:
                removeAt(edit.row);
                break;
            case KeyedEdit::Kind::insert:
                insertAt(edit.row, after[static_cast<std::size_t>(edit.source)]);
                break;
            case KeyedEdit::Kind::move:
                moveUp(edit.from, edit.row);
                break;
            case KeyedEdit::Kind::change:
                changeAt(edit.row, after[static_cast<std::size_t>(edit.source)]);
                break;
            }
        }
    }
    // Every row replaced at once: for a list that is not the same list any more (another
    // session, another folder).
    void reset(std::vector<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        emit countChanged();
    }

protected:
    virtual QVariant roleData(const Row& row, int role) const = 0;

private:
    std::vector<Row> rows_;
};

// The base a list model names in its class head: ListModel<Row> to the compiler, RowModel
// to moc, so that the QML type it registers has a base QML knows (a template has no meta
// object of its own) and qmllint checks the model's members.
#ifdef Q_MOC_RUN
#define CORVELA_LIST_MODEL(...) corvela::RowModel
#else
#define CORVELA_LIST_MODEL(...) corvela::ListModel<__VA_ARGS__>
#endif

} // namespace corvela
