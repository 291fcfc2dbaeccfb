#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QString>

#include <algorithm>
#include <vector>

namespace corvela {

// A list model over rows that know their identity: a new list of rows is applied through
// removals, moves, insertions and changes, each announced for the rows it touches, so a
// view keeps its scroll place, its selection and the delegates of the rows that stay.
// `Row` is equality comparable; `rowId` names the row a value is. Main thread only.
template <class Row> class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

protected:
    [[nodiscard]] virtual QString rowId(const Row& row) const = 0;

    // The row of a valid index of this model, or none.
    const Row* rowAt(const QModelIndex& index) const {
        if (!checkIndex(index,
                        CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
            return nullptr;
        }
        return &rows_[static_cast<std::size_t>(index.row())];
    }

    void applyRows(std::vector<Row> next) {
        QSet<QString> wanted;
        for (const Row& row : next) {
            wanted.insert(rowId(row));
        }
        for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
            if (wanted.contains(rowId(rows_[static_cast<std::size_t>(i)]))) {
                continue;
            }
            const int last = i;
            while (i > 0 && !wanted.contains(rowId(rows_[static_cast<std::size_t>(i) - 1]))) {
                --i;
            }
            beginRemoveRows({}, i, last);
            rows_.erase(rows_.begin() + i, rows_.begin() + last + 1);
            endRemoveRows();
        }
        QSet<QString> present;
        for (const Row& row : rows_) {
            present.insert(rowId(row));
        }
        for (std::size_t i = 0; i < next.size(); ++i) {
            const QString id = rowId(next[i]);
            if (!present.contains(id)) {
                // A run of new rows goes in at once.
                std::size_t end = i + 1;
                while (end < next.size() && !present.contains(rowId(next[end]))) {
                    ++end;
                }
                beginInsertRows({}, static_cast<int>(i), static_cast<int>(end) - 1);
                rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i),
                             next.begin() + static_cast<std::ptrdiff_t>(i),
                             next.begin() + static_cast<std::ptrdiff_t>(end));
                endInsertRows();
                i = end - 1;
                continue;
            }
            if (rowId(rows_[i]) != id) {
                const auto from = static_cast<int>(
                    std::find_if(rows_.begin() + static_cast<std::ptrdiff_t>(i), rows_.end(),
                                 [&](const Row& row) { return rowId(row) == id; }) -
                    rows_.begin());
                beginMoveRows({}, from, from, {}, static_cast<int>(i));
                Row moved = std::move(rows_[static_cast<std::size_t>(from)]);
                rows_.erase(rows_.begin() + from);
                rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), std::move(moved));
                endMoveRows();
            }
            if (!(rows_[i] == next[i])) {
                rows_[i] = std::move(next[i]);
                const QModelIndex changed = this->index(static_cast<int>(i));
                emit this->dataChanged(changed, changed);
            }
        }
    }

private:
    std::vector<Row> rows_;
};

} // namespace corvela
