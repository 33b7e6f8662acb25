#pragma once
// What the two registry windows share: the frame "Filtri e Ricerca" (origin drop-down, global
// search entry with its 350 ms pause, "Resetta Tutto"), the frame "Filtri Attivi" (the filter
// chips and the status label) and the table with its hover tip, context menu, link cells and
// header sort. It drives core's filterable table, which the tool's session owns, and shows what
// that table says after every operation (refresh).
//
// The widgets are children of the tool window; the tool places the two frames and the table in
// its own layout. Every dialog goes through the suite's prompts and every address opens through
// the platform layer.

#include <QGroupBox>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/registries/registry_table_model.h"
#include "app/registries/registry_tooltip.h"
#include "core/registries/filter_table.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace orva::gui::registries {

class RegistryTableView;

class RegistryBrowser : public QObject {
    Q_OBJECT
public:
    // The search pause: each change of the entry's text restarts it.
    static constexpr int kSearchDelayMs = 350;

    struct Options {
        QStringList origin_entries;  // the drop-down's entries at start (none: it shows "Tutti" alone)
        int origin_chars = 10;       // the drop-down's width in characters
    };

    // `status` gives the status label's text; `view` must outlive the browser.
    RegistryBrowser(QWidget* tool, orva::registries::FilterableTable& view,
                    std::function<std::string()> status, const Options& options);

    QGroupBox* search_frame() const { return m_search_frame; }
    QGroupBox* chips_frame() const { return m_chips_frame; }
    RegistryTableView* table() const { return m_table; }
    RegistryTableModel* model() const { return m_model; }
    QLineEdit* search_entry() const { return m_search; }
    QComboBox* origin_combo() const { return m_origin; }
    QPushButton* reset_button() const { return m_reset; }
    QLabel* status_label() const { return m_status; }
    QWidget* chip_row() const { return m_chip_row; }
    QTimer& search_timer() { return m_timer; }
    // The context menu posted by the last right click on a cell (null once it has closed).
    QMenu* last_menu() const { return m_menu; }
    Tooltip& tooltip() { return m_tooltip; }

    // New drop-down entries; the selection stays, shown even when it is no longer an entry.
    void set_origin_entries(const QStringList& entries);
    void set_row_colours(RegistryTableModel::RowColourFunction colours) {
        m_model->set_row_colours(std::move(colours));
    }
    // Called before every refresh of the table (the tool recomputes what its row colours read).
    void set_before_refresh(std::function<void()> hook) { m_before_refresh = std::move(hook); }

    // --- the operations, as the widgets call them
    void on_search_change(const QString& text);
    void do_search();
    void on_origin_selected(const QString& entry);
    void apply_all_filters();
    void add_filter(orva::registries::Filter filter);
    void remove_filter(int index);
    void edit_filter(int index);
    void clear_filters();
    void on_header_click(int section);
    void on_right_click(int row, int column, QPoint global_position);
    void on_left_click(int row, int column);
    void on_table_motion(int row, int column, QPoint global_position);

    // Shows the filterable table's state: status label, chips, table (created at the first
    // display), column widths.
    void refresh();

private:
    void rebuild_chips();
    void open_link(const std::string& address);

    QWidget* m_tool;
    orva::registries::FilterableTable& m_view;
    std::function<std::string()> m_status_text;
    std::function<void()> m_before_refresh;

    QGroupBox* m_search_frame = nullptr;
    QGroupBox* m_chips_frame = nullptr;
    QComboBox* m_origin = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_reset = nullptr;
    QWidget* m_chip_row = nullptr;
    QLabel* m_status = nullptr;
    RegistryTableView* m_table = nullptr;
    RegistryTableModel* m_model = nullptr;
    QPointer<QMenu> m_menu;
    Tooltip m_tooltip;

    QTimer m_timer;
    bool m_resetting = false;
    int m_last_row = -1, m_last_column = -1;
    std::vector<std::string> m_shown_columns;
    std::vector<std::string> m_shown_chips;
    std::optional<std::string> m_shown_placeholder;
    bool m_chips_built = false;
};

}  // namespace orva::gui::registries
