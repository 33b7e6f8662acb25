/*
 * Serves the view from two callables, one for cell text and one for row looks, which set_content
 * installs together with the headings and the row count. Nothing is computed ahead: data() calls
 * them each time the view asks.
 */
#include "app/pharmacovigilance/pv_table_model.h"

namespace orva::gui::pv {

void PvTableModel::set_content(QStringList headings, std::vector<bool> centred, int rows, CellFn cell,
                               LookFn look) {
    beginResetModel();
    m_headings = std::move(headings);
    m_centred = std::move(centred);
    // Makes the list exactly as long as the headings, so the lookups by column stay in range;
    // columns not mentioned become left-aligned.
    m_centred.resize(static_cast<std::size_t>(m_headings.size()), false);
    m_rows = rows;
    m_cell = std::move(cell);
    m_look = std::move(look);
    endResetModel();
}

QVariant PvTableModel::data(const QModelIndex& index, int role) const {
    // After clear() both callables are empty and calling one would throw; with a row count of 0
    // this check returns first.
    if (!index.isValid() || index.row() >= m_rows) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return m_cell(index.row(), index.column());
        case Qt::BackgroundRole:
            return m_look(index.row()).background;
        case Qt::ForegroundRole:
            return m_look(index.row()).text;
        case Qt::FontRole: {
            const RowLook look = m_look(index.row());
            // No font at all leaves the row in the view's own. With bold set and size 0, only the
            // weight is changed.
            if (!look.bold && look.point_size == 0) return {};
            QFont font;
            font.setBold(look.bold);
            if (look.point_size > 0) font.setPointSize(look.point_size);
            return font;
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::AlignVCenter |
                (m_centred[static_cast<std::size_t>(index.column())] ? Qt::AlignHCenter : Qt::AlignLeft));
        default:
            return {};
    }
}

QVariant PvTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headings.size()) return {};
    if (role == Qt::DisplayRole) return m_headings[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::AlignVCenter |
            (m_centred[static_cast<std::size_t>(section)] ? Qt::AlignHCenter : Qt::AlignLeft));
    return {};
}

}  // namespace orva::gui::pv
