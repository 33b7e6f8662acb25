#pragma once
// The table both pharmacovigilance windows show: cells fetched on demand from what core computed
// (so 100,000 expanded rows cost no copies), one look per row (background, text colour, weight,
// size), an alignment per column. The view shows what the model is given and nothing else.

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QStringList>
#include <functional>
#include <vector>

namespace orva::gui::pv {

struct RowLook {
    QColor background;
    QColor text;
    bool bold = false;
    int point_size = 0;  // 0: the view's own
};

class PvTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CellFn = std::function<QString(int row, int column)>;
    using LookFn = std::function<RowLook(int row)>;

    explicit PvTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Replaces everything shown. `centred[c]` centres column c (cells and heading), else left.
    void set_content(QStringList headings, std::vector<bool> centred, int rows, CellFn cell, LookFn look);

    // Shows nothing: no headings, no rows.
    void clear() { set_content({}, {}, 0, {}, {}); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headings;
    std::vector<bool> m_centred;
    int m_rows = 0;
    CellFn m_cell;
    LookFn m_look;
};

}  // namespace orva::gui::pv
