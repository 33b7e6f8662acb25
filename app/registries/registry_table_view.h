#pragma once
// The table of a registry browser: a plain QTableView over RegistryTableModel that hands the
// pointer to the tool's handlers (no sorting, context menu or tool tips of its own): pointer motion
// over a cell or elsewhere, the pointer leaving, a right-button press (consumed) and a left-button
// release, each with the cell under the pointer (row and column -1 when there is none).

#include <QTableView>

namespace orva::gui::registries {

class RegistryTableView : public QTableView {
    Q_OBJECT
public:
    explicit RegistryTableView(QWidget* parent);

signals:
    void pointer_moved(int row, int column, QPoint global_position);
    void pointer_left();
    void right_pressed(int row, int column, QPoint global_position);
    void left_released(int row, int column);

protected:
    bool viewportEvent(QEvent* event) override;
};

}  // namespace orva::gui::registries
