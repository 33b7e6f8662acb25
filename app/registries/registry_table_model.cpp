/*
 * Answers the view's requests straight from the filterable table it refers to; nothing is cached
 * here, so that table must outlive the model. The two counts guard the rest: cell and header
 * requests are checked against them before the table is indexed. The model does not listen for
 * changes, so new contents reach the views only through refresh().
 */
#include "app/registries/registry_table_model.h"

namespace orva::gui::registries {

RegistryTableModel::RegistryTableModel(const orva::registries::FilterableTable& view, QObject* parent)
    : QAbstractTableModel(parent), m_view(view) {}

void RegistryTableModel::refresh() {
    // The pair encloses nothing because the table has already changed by now; the reset makes
    // attached views drop their selection and indexes and ask for everything again.
    beginResetModel();
    endResetModel();
}

int RegistryTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a flat table have no children.
    if (parent.isValid() || !m_view.has_displayed()) return 0;
    return static_cast<int>(m_view.displayed_count());
}

int RegistryTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_view.has_displayed()) return 0;
    return static_cast<int>(m_view.column_count());
}

QVariant RegistryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    switch (role) {
        case Qt::DisplayRole: {
            const std::string_view text =
                m_view.cell(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column()));
            // The length is passed because a string_view need not end in a null; fromUtf8 makes
            // its own copy.
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        case Qt::BackgroundRole:
        case Qt::ForegroundRole: {
            // An empty QVariant leaves the colour to the view.
            if (!m_colours) return {};
            const std::optional<RowColours> c = m_colours(index.row());
            if (!c) return {};
            return role == Qt::BackgroundRole ? c->background : c->foreground;
        }
        default:
            return {};
    }
}

QVariant RegistryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // With nothing displayed columnCount() is 0, so each section is refused here and no name is
    // looked up.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromStdString(m_view.combined().name(static_cast<std::size_t>(section)));
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

}  // namespace orva::gui::registries
