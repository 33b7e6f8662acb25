/*
 * Swaps the suite's shared services for in-memory doubles, holds a running long task still while a
 * test acts on its dialog, and writes the workbooks that tests load. The doubles belong to the
 * suite state and the fixture keeps plain references to them. LongTaskProbe, WorkingFolder and
 * ScopedTool each note the previous setting on construction and put it back on destruction, so
 * they must nest inside the fixture's life. The workbook writers all end in write_sheets, which
 * maps a cell's type to the matching libxlsxwriter call.
 */
#include "gui_fixtures.h"

#include <xlsxwriter.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <mutex>

#include "app/shell/long_task.h"
#include "app/shell/suite_state.h"

namespace orva::guitest {

// The reference is taken before the move: ownership passes to the suite state and the local
// pointer is null afterwards.
static gui::shell::ScriptedPrompts& install_prompts() {
    auto prompts = std::make_unique<gui::shell::ScriptedPrompts>();
    gui::shell::ScriptedPrompts& ref = *prompts;
    gui::shell::suite_state().set_prompts(std::move(prompts));
    return ref;
}

static gui::platform::RecordingDesktop& install_desktop() {
    auto desktop = std::make_unique<gui::platform::RecordingDesktop>();
    gui::platform::RecordingDesktop& ref = *desktop;
    gui::shell::suite_state().set_desktop(std::move(desktop));
    return ref;
}

static gui::platform::MemorySecretStore& install_secret_store() {
    auto store = std::make_unique<gui::platform::MemorySecretStore>();
    gui::platform::MemorySecretStore& ref = *store;
    gui::shell::suite_state().set_secret_store(std::move(store));
    return ref;
}

static bool reset_then_true() {
    gui::shell::reset_suite_state();
    // Loads read the test's workbooks as written; the tests of the pre-processing install one.
    gui::shell::suite_state().set_preprocessor(nullptr);
    return true;
}

// Members are initialised in the order they are declared, so the comma expression in the first one
// runs the reset before any double is installed. A reset placed later would leave the references
// pointing at replaced objects.
SuiteFixture::SuiteFixture()
    : prompts((reset_then_true(), install_prompts())),
      desktop(install_desktop()),
      secrets(install_secret_store()) {}

// m_lines is declared before m_sink, so the list exists before the first line can arrive and
// outlives the sink that writes to it.
ConsoleCapture::ConsoleCapture()
    : m_sink([this](std::string_view line) {
          // A string_view need not end in a zero byte, so the length goes along with the pointer.
          m_lines << QString::fromUtf8(line.data(), qsizetype(line.size()));
      }) {}

QStringList ConsoleCapture::starting_with(const QString& prefix) const {
    QStringList out;
    for (const QString& l : m_lines)
        if (l.startsWith(prefix)) out << l;
    return out;
}

// Shared between the probe and the observer, so the mutex stays alive for a worker that is still
// waking up when the probe goes. Both flags are read and written under the mutex. `released` never
// returns to false, so one probe holds work once.
struct LongTaskProbe::Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false;      // the worker waits at the gate
    bool released = false;  // the test let it go on
};

// The worker blocks inside the observer while a timer on the GUI thread polls for it, runs m_act
// and opens the gate. The old delay is saved in the initialiser list, before the body sets it to
// 0.
LongTaskProbe::LongTaskProbe(std::function<void(QProgressDialog&)> act)
    : m_gate(std::make_shared<Gate>()),
      m_act(std::move(act)),
      m_previous_delay(gui::shell::long_task_test_hooks().show_after_ms),
      m_timer(new QTimer) {
    gui::shell::long_task_test_hooks().show_after_ms = 0;
    // The observer captures the gate by value rather than `this`, so the worker never touches the
    // probe itself.
    gui::shell::long_task_test_hooks().observer = [gate = m_gate](const common::ProgressState& p) {
        // Doubling avoids a rounded half: of 5 units, 2 done gives 4 < 5 and goes on, 3 done gives
        // 6 and stops. A total of 0 has no half to reach.
        if (p.total() == 0 || p.done() * 2 < p.total()) return;
        std::unique_lock lock(gate->mutex);
        if (gate->released) return;
        gate->held = true;
        // Waiting gives up the mutex, which lets the timer read the flags; the predicate guards
        // against spurious wake-ups.
        gate->cv.wait(lock, [&] { return gate->released; });
    };
    m_timer->setInterval(10);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
        {
            // The lock covers just the flags. It must not be held while events are processed and
            // m_act runs below.
            std::lock_guard lock(m_gate->mutex);
            if (!m_gate->held || m_gate->released) return;
        }
        QProgressDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w);
                d && d->objectName() == QStringLiteral("long_task_progress") && d->isVisible())
                dialog = d;
        // The dialog may not be visible yet; the worker stays held and a later tick looks again.
        if (!dialog) return;
        QCoreApplication::processEvents();  // let the dialog take in the held progress
        QTest::qWait(150);                  // one poll of the dialog at least
        m_act(*dialog);
        // Set before the gate opens, so acted() is already true when the held work can finish.
        m_acted = true;
        std::lock_guard lock(m_gate->mutex);
        m_gate->released = true;
        m_gate->cv.notify_all();
    });
    m_timer->start();
}

// The gate opens first, or a worker still held there would wait for ever. The timer goes next
// because its callback uses `this`, then the hooks are put back.
LongTaskProbe::~LongTaskProbe() {
    {
        std::lock_guard lock(m_gate->mutex);
        m_gate->released = true;
        m_gate->cv.notify_all();
    }
    delete m_timer;
    gui::shell::long_task_test_hooks().observer = nullptr;
    gui::shell::long_task_test_hooks().show_after_ms = m_previous_delay;
}

// QFAIL records the failure and returns from this function alone, so the probe that called it
// still opens the gate and the load ends instead of hanging.
void press_annulla(QProgressDialog& dialog) {
    for (auto* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Annulla")) {
            button->click();
            return;
        }
    }
    QFAIL("the progress dialog has no \"Annulla\" button");
}

DashboardRoot::DashboardRoot() {
    gui::shell::suite_state().root = &m_window;
}

void settle() {
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
}

bool save_render(QWidget& widget, const QString& file) {
    QApplication::processEvents();
    return widget.grab().save(QStringLiteral(ORVA_BINARY_DIR "/") + file);
}

std::vector<std::string> tick_labels(const charts::Chart& chart) {
    std::vector<std::string> out;
    for (const auto& t : chart.x.ticks) out.push_back(t.label);
    return out;
}

// The number of prompts is tested first, which keeps shown[0] from being read when there is none.
// An export that did ask for a file is caught there too, by its count or its kind.
QString nothing_to_export(gui::shell::ScriptedPrompts& prompts, const std::function<void()>& press,
                          const QString& would_write, const QString& text) {
    prompts.clear();
    prompts.answer_save_file(would_write);
    press();
    QString wrong;
    const auto& shown = prompts.shown();
    if (shown.size() != 1 || shown[0].kind != gui::shell::PromptKind::Warning)
        wrong =
            QStringLiteral("%1 prompts shown, the first %2")
                .arg(shown.size())
                .arg(shown.empty() ? QStringLiteral("none") : gui::shell::prompt_kind_name(shown[0].kind));
    else if (shown[0].title != QStringLiteral("Attenzione") || shown[0].text != text)
        wrong = QStringLiteral("the warning was \"%1\" / \"%2\"").arg(shown[0].title, shown[0].text);
    else if (QFileInfo::exists(would_write))
        wrong = QStringLiteral("%1 was written").arg(would_write);
    prompts.clear();
    return wrong;
}

QStringList titles(const gui::shell::ScriptedPrompts& prompts) {
    QStringList out;
    for (const auto& s : prompts.shown()) out << s.title;
    return out;
}

QStringList column_texts(const QAbstractItemModel* model, int column) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, column).data().toString();
    return out;
}

QStringList column_texts(const QAbstractItemView* view, int column) {
    return column_texts(view->model(), column);
}

WorkingFolder::WorkingFolder(const QString& folder) : m_previous(QDir::currentPath()) {
    QDir::setCurrent(folder);
}

WorkingFolder::~WorkingFolder() {
    QDir::setCurrent(m_previous);
}

ScopedTool::ScopedTool(const QString& app_class, gui::shell::ToolFactory factory)
    : m_app_class(app_class), m_previous(gui::shell::find_tool(app_class)) {
    gui::shell::register_tool(app_class, std::move(factory));
}

// An empty m_previous means the class had no factory before, so the entry is removed rather than
// filled with an empty one.
ScopedTool::~ScopedTool() {
    if (m_previous)
        gui::shell::register_tool(m_app_class, m_previous);
    else
        gui::shell::unregister_tool(m_app_class);
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool write_sheet(const QString& path, const std::vector<std::string>& header, const std::vector<Row>& rows) {
    return write_sheets(path, {SheetData{{}, header, rows}});
}

// libxlsxwriter builds the workbook through these calls and writes the file on closing. Closing
// also frees the workbook, so it is needed on the failure path as well.
bool write_sheets(const QString& path, const std::vector<SheetData>& sheets) {
    // A named array keeps the UTF-8 bytes alive while the library reads them.
    const QByteArray file = path.toUtf8();
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb) return false;
    lxw_format* date_format = workbook_add_format(wb);
    format_set_num_format(date_format, "dd/mm/yyyy");
    for (const SheetData& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.empty() ? nullptr : sheet.name.c_str());
        if (!ws) {
            workbook_close(wb);
            return false;
        }
        const auto& header = sheet.header;
        const auto& rows = sheet.rows;
        for (std::size_t c = 0; c < header.size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), header[c].c_str(), nullptr);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Row 0 holds the header, so rows[0] lands in the sheet's second row.
            const auto row = lxw_row_t(r + 1);
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const auto col = lxw_col_t(c);
                const Cell& cell = rows[r][c];
                // An empty cell matches none of the branches and is simply not written.
                if (const auto* n = std::get_if<double>(&cell)) {
                    worksheet_write_number(ws, row, col, *n, nullptr);
                } else if (const auto* s = std::get_if<std::string>(&cell)) {
                    worksheet_write_string(ws, row, col, s->c_str(), nullptr);
                } else if (const auto* d = std::get_if<Date>(&cell)) {
                    lxw_datetime dt{d->year, d->month, d->day, 0, 0, 0.0};
                    worksheet_write_datetime(ws, row, col, &dt, date_format);
                }
            }
        }
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

bool write_universal_file(const QString& path) {
    using S = std::string;
    const std::monostate empty;
    return write_sheet(
        path,
        {"id", "id_oper", "code", "ddn", "sex", "drug_id", "dos", "mg", "pdd", "hospital", "Single Delivery"},
        {
            {1.0, S("OP1"), S("P1"), Date{1960, 2, 1}, S("m"), 101.0, Date{2024, 1, 5}, 100.0, 150.0,
             S("Osp A"), S("no")},
            {2.0, S("OP1"), S("P1"), Date{1960, 2, 1}, S("M"), 101.0, Date{2024, 3, 1}, 100.0, 150.0,
             S("Osp A"), S("no")},
            {3.0, S("OP1"), S("P2"), Date{1970, 5, 5}, S("F"), S(" 101 "), Date{2024, 6, 1}, 50.0, 75.5,
             S("Osp B"), S("no")},
            {4.0, S("OP1"), S("P2"), Date{1970, 5, 5}, S("F"), 9.0, Date{2024, 7, 1}, 50.0, 75.5, S("Osp B"),
             S("no")},
            {5.0, S("OP1"), S("P3"), Date{1980, 1, 1}, S("F"), 10.0, Date{2024, 12, 20}, 20.0, 150.0,
             S("Osp A"), S("YES")},
            {6.0, S("OP1"), S("P3"), Date{1980, 1, 1}, S("F"), 10.0, Date{2024, 10, 10}, 20.0, empty,
             S("Osp B"), S("no")},
        });
}

// Ten rows share a code, and days stop at 28 so that they exist in every month. Row i = 37 gets id
// 38, code P3, a birth date of 01/02/1960, sex M and a delivery on 10/08/2024. `records` must not
// be negative, as it is cast to an unsigned size.
bool write_large_universal_file(const QString& path, int records) {
    using S = std::string;
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i)
        rows.push_back({double(i + 1), S("OP1"), S("P") + std::to_string(i / 10), Date{1960, 1 + i % 12, 1},
                        S(i % 2 ? "M" : "F"), 101.0, Date{2024, 1 + (i % 10), 1 + i % 28}, 100.0, 150.0,
                        S("Osp A"), S("no")});
    return write_sheet(
        path,
        {"id", "id_oper", "code", "ddn", "sex", "drug_id", "dos", "mg", "pdd", "hospital", "Single Delivery"},
        rows);
}

}  // namespace orva::guitest
