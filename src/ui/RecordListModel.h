#pragma once

#include <QAbstractListModel>
#include <QList>

// A read-only list model over a list of wire records (anything with an `id`), for the pages'
// list views. Delegates read the records themselves through `at`.
template <typename Record>
class RecordListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_records.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::AccessibleTextRole) {
            return {};
        }
        return at(index.row()).id;
    }

    const Record& at(int row) const { return m_records.at(row); }
    const QList<Record>& records() const { return m_records; }

    // The same rows in the same order only repaint (views keep their place); anything else
    // resets the model.
    void setRecords(QList<Record> records) {
        if (sameRows(records)) {
            m_records = std::move(records);
            if (!m_records.isEmpty()) {
                Q_EMIT dataChanged(index(0), index(rowCount() - 1));
            }
            return;
        }
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }

    // The record that `index` of some model shows, when that model is a RecordListModel<Record>.
    static const Record& recordAt(const QModelIndex& index) {
        return static_cast<const RecordListModel*>(index.model())->at(index.row());
    }

private:
    bool sameRows(const QList<Record>& records) const {
        if (records.size() != m_records.size()) {
            return false;
        }
        for (qsizetype row = 0; row < records.size(); ++row) {
            if (records[row].id != m_records[row].id) {
                return false;
            }
        }
        return true;
    }

    QList<Record> m_records;
};
