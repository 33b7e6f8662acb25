#pragma once
// The Qt model of a registry browser's table: a view of core's filterable table (not a copy), so
// the table view asks only for the cells it paints and a list of 100,000 rows scrolls without
// building the rows it does not show.
//
// Display texts, centred; the column names as headers, each with its whole name as a tooltip (the
// sort column is marked by the header's own sort indicator, which the browser sets: an upper-cased
// name with an arrow would not fit a 120-pixel column); optional row colours. Call refresh()
// after every change of the filterable table.

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <optional>

#include "core/registries/filter_table.h"

namespace orva::gui::registries {

struct RowColours {
    QColor background;
    QColor foreground;
};

class RegistryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Colours of a displayed row, or nothing for the table's own colours.
    using RowColourFunction = std::function<std::optional<RowColours>(int row)>;

    RegistryTableModel(const orva::registries::FilterableTable& view, QObject* parent);

    void set_row_colours(RowColourFunction colours) { m_colours = std::move(colours); }
    // The table has changed (rows, order, columns or sort column): every view reloads.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const orva::registries::FilterableTable& m_view;
    RowColourFunction m_colours;
};

}  // namespace orva::gui::registries
