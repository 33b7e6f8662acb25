/*
 * Builds the PDF reader's window and carries a file from analysis to display: status, medicine
 * name, section text, reaction table, highlighted filter hits, and table export. load_and_analyze
 * runs the analysis as a long task and, unless it is cancelled, replaces the current document and
 * gives its text and table to m_search. From then on apply_filters and navigate_match ask m_search
 * for hits and redraw_highlights paints them. The hits are positions in the text box's content, so
 * that content and the content of m_search must be replaced together, and m_search must be given
 * new content whenever m_table changes.
 */
#include "app/smpc/pdf_reader_v1.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "app/platform/desktop.h"
#include "app/shell/long_task.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/window_fit.h"
#include "app/smpc/ai_request_thread.h"
#include "core/smpc/pdf_tables.h"

namespace orva::gui::smpc {
namespace {

// Heights of the section text and of the tabs below it: as drawn on a screen with room, and the
// least each keeps on a smaller one (the table's header and a few rows; the AI tab's controls
// and some lines of answer).
constexpr int kTextHeight = 350;
constexpr int kTabsHeight = 400;
constexpr int kTextLeast = 120;
constexpr int kTabsLeast = 200;

// Appended to the style sheet of each bar, whose child buttons then take it; the bars' own
// background rules name the bar by its object name, so they do not spread to the children.
constexpr const char* kButtonStyle =
    "QPushButton { background-color: #FFA500; color: white; border: none; border-radius: 4px; padding: 6px "
    "14px; "
    "font-weight: bold; } QPushButton:hover { background-color: #FFB84D; }";
constexpr const char* kLegend =
    "Legenda: molto comune (≥1/10); comune (≥1/100, <1/10); non comune (≥1/1000, <1/100); raro (≥1/10000, "
    "<1/1000); molto raro (<1/10000)";

struct TagColours {
    const char* background;
    const char* text;
};
// match1, match2, match3, then current_focus (drawn over the others).
constexpr TagColours kMatchTags[orva::smpc::kFilterCount] = {
    {"#ffcc00", "black"}, {"#90ee90", "black"}, {"#add8e6", "black"}};
constexpr TagColours kFocusTag = {"#2ecc71", "white"};

QString status_colour(orva::smpc::StatusColor c) {
    switch (c) {
        case orva::smpc::StatusColor::Yellow:
            return QStringLiteral("#f4d03f");
        case orva::smpc::StatusColor::Orange:
            return QStringLiteral("#FFA500");
        case orva::smpc::StatusColor::Green:
            return QStringLiteral("#2ecc71");
        case orva::smpc::StatusColor::Grey:
            return QStringLiteral("#9a9a9a");
        case orva::smpc::StatusColor::Red:
            return QStringLiteral("#e74c3c");
    }
    // Reached only by a value outside the enumerators above, which then shows as grey.
    return QStringLiteral("#9a9a9a");
}

// These two helpers convert between Qt's UTF-16 strings and the UTF-8 std::string used by the
// analysis and the search.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string s(const QString& q) {
    return q.toStdString();
}

// UTF-16 positions of the code points of `text` (one more entry for the end).
std::vector<int> utf16_positions(const QString& text) {
    // A surrogate pair counts as one code point. "a😀b" is 4 UTF-16 units and gives {0, 1, 3, 4}:
    // the emoji starts at 1 and takes two units, and the last entry is the end. A lone surrogate
    // counts as a code point of its own. Even an empty text gives one entry, {0}, so size() - 1 is
    // a valid index for callers.
    std::vector<int> out;
    out.reserve(static_cast<std::size_t>(text.size()) + 1);
    for (int i = 0; i < text.size(); ++i) {
        out.push_back(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    }
    out.push_back(static_cast<int>(text.size()));
    return out;
}

// Calls `on_release(i)` when a key is released in entry i.
class KeyReleaseFilter : public QObject {
public:
    // The callback receives the watched object itself, not an index; the caller finds out which
    // entry it is.
    KeyReleaseFilter(QObject* parent, std::function<void(QObject*)> on_release)
        : QObject(parent), m_on_release(std::move(on_release)) {}
    // Acts on the release rather than the press, because by then the line edit has handled the
    // press and its text includes the new character.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) m_on_release(watched);
        // False lets the event continue to the line edit; true would swallow it.
        return false;
    }

private:
    std::function<void(QObject*)> m_on_release;
};

}  // namespace

// The window is the QObject parent, so destroying the window destroys this object too.
PDF48ViewerApp::PDF48ViewerApp(QWidget* window)
    : QObject(window), m_window(window), m_api_key(load_ai_key()) {
    window->setObjectName(QStringLiteral("reader_window"));
    window->setWindowTitle(QStringLiteral("Visualizzatore Avanzato Paragrafo 4.8 V32 - AI Powered"));
    shell::fit_to_screen(window, QSize(1300, 950));
    shell::theme::apply_reader_theme(window);

    // Constructing the layout on the window makes it window->layout(), which build_top_bar and
    // build_filter_bar add their bars to, so it has to exist before they are called. The order of
    // the calls is the order from top to bottom.
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    build_top_bar(window);
    build_filter_bar(window);

    m_medicine_name = new QLabel(window);
    m_medicine_name->setObjectName(QStringLiteral("reader_medicine_name"));
    QFont big = m_medicine_name->font();
    big.setPointSize(20);
    big.setBold(true);
    m_medicine_name->setFont(big);
    m_medicine_name->setWordWrap(true);
    m_medicine_name->setMaximumWidth(1100);
    m_medicine_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_medicine_name->setStyleSheet(QStringLiteral("color: #5dade2;"));
    layout->addWidget(m_medicine_name);

    m_text = new QTextEdit(window);
    m_text->setObjectName(QStringLiteral("reader_text"));
    m_text->setReadOnly(true);
    m_text->setFont(shell::theme::monospace_font(14));
    m_text->setMinimumHeight(kTextLeast);
    // The table's text form is a grid of fixed-width columns: wrapped, each row's closing "|"
    // would fall on a line of its own. Long lines scroll sideways instead.
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    m_text->setStyleSheet(
        QStringLiteral("QTextEdit { background-color: #242424; color: #e6e6e6; border: none; }"));

    // The text and the tabs share a split pane: 350 and 400 pixels at least where the screen has
    // them, the text taking the spare height; on a smaller screen both give way down to a useful
    // least, and the user moves the divider.
    auto* split = new QSplitter(Qt::Vertical, window);
    split->setObjectName(QStringLiteral("reader_split"));
    // Without this the user could drag the divider until a pane disappears, despite its minimum
    // height.
    split->setChildrenCollapsible(false);
    split->setHandleWidth(6);
    m_tabs = new QTabWidget(split);
    m_tabs->setObjectName(QStringLiteral("reader_tabs"));
    m_tabs->setMinimumHeight(kTabsLeast);
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane { border: none; background-color: #2b2b2b; }"
        "QTabBar::tab { background-color: #333333; color: white; padding: 6px 14px; border: none; }"
        "QTabBar::tab:selected { background-color: #1f538d; }"));
    m_tree = new QTreeWidget(m_tabs);
    m_tree->setObjectName(QStringLiteral("reader_table"));
    m_tree->setRootIsDecorated(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Five blank columns hold the place until the first table arrives; populate_treeview then sets
    // the count and the headers from that table.
    m_tree->setColumnCount(5);
    m_tree->setHeaderLabels({QString(), QString(), QString(), QString(), QString()});
    m_tree->setStyleSheet(QStringLiteral(
        "QTreeWidget { background-color: #2b2b2b; alternate-background-color: #2b2b2b; color: white; border: "
        "none; }"
        "QTreeWidget::item { height: 30px; } QTreeWidget::item:selected { background-color: #1f538d; }"
        "QHeaderView::section { background-color: #333333; color: white; border: none; padding: 4px; }"));
    m_tabs->addTab(m_tree, QStringLiteral("Tabella Reazioni"));
    // Adds its page to m_tabs, so the tab widget must exist; called after the table's tab, it puts
    // the assistant second.
    setup_ai_tab();
    // The tabs already sit in the splitter, having been created with it as parent. Adding the text
    // and then the tabs moves them into order, text above, so that index 0 is the text and index 1
    // the tabs in the stretch factors and sizes below.
    split->addWidget(m_text);
    split->addWidget(m_tabs);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    // Starting heights only: the splitter shares out its real height in this proportion, within
    // the minimums set above.
    split->setSizes({kTextHeight, kTabsHeight});
    layout->addWidget(split, 1);

    // The legend contains "≥", which is outside Latin-1, so it must be read as UTF-8.
    auto* legend = new QLabel(QString::fromUtf8(kLegend), window);
    legend->setObjectName(QStringLiteral("reader_legend"));
    QFont small = legend->font();
    small.setPointSize(11);
    small.setItalic(true);
    legend->setFont(small);
    legend->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
    layout->addWidget(legend);
}

void PDF48ViewerApp::build_top_bar(QWidget* window) {
    auto* top = new QWidget(window);
    top->setObjectName(QStringLiteral("reader_top_bar"));
    top->setStyleSheet(
        QStringLiteral("QWidget#reader_top_bar { background-color: #2b2b2b; border-radius: 6px; }") +
        QString::fromLatin1(kButtonStyle));
    auto* row = new QHBoxLayout(top);
    auto* open = new QPushButton(QStringLiteral("Apri e Analizza PDF"), top);
    open->setObjectName(QStringLiteral("reader_open"));
    connect(open, &QPushButton::clicked, this, [this] { load_and_analyze(); });
    auto* original = new QPushButton(QStringLiteral("Vedi PDF Originale"), top);
    original->setObjectName(QStringLiteral("reader_view_pdf"));
    connect(original, &QPushButton::clicked, this, [this] { open_original_pdf_4_8(); });
    m_status = new QLabel(top);
    m_status->setObjectName(QStringLiteral("reader_status"));
    // Needs m_status to exist already, and also stores the colour name that load_and_analyze reads
    // back.
    set_status(QString::fromLatin1(orva::smpc::kNoFileStatus), QStringLiteral("grey"));
    auto* copy = new QPushButton(QStringLiteral("Copia Testo"), top);
    copy->setObjectName(QStringLiteral("reader_copy"));
    connect(copy, &QPushButton::clicked, this, [this] { copy_to_clipboard(); });
    row->addWidget(open);
    row->addWidget(original);
    auto* export_tables_button = new QPushButton(QStringLiteral("Esporta tabelle (Excel)"), top);
    export_tables_button->setObjectName(QStringLiteral("reader_export_tables"));
    connect(export_tables_button, &QPushButton::clicked, this, [this] { export_tables(); });
    // The stretch gives the status label the spare width, which keeps the export and copy buttons
    // at the right edge.
    row->addWidget(m_status, 1);
    row->addWidget(export_tables_button);
    row->addWidget(copy);
    window->layout()->addWidget(top);
}

void PDF48ViewerApp::build_filter_bar(QWidget* window) {
    auto* bar = new QWidget(window);
    bar->setObjectName(QStringLiteral("reader_filter_bar"));
    bar->setStyleSheet(
        QStringLiteral("QWidget#reader_filter_bar { background-color: #2b2b2b; border-radius: 6px; }"
                       "QLabel { color: #e6e6e6; }") +
        QString::fromLatin1(kButtonStyle));
    auto* row = new QHBoxLayout(bar);
    // One filter object serves all the entries. It compares the object that received the key with
    // the stored entry pointers to get the index, so only the filter being typed in is passed to
    // apply_filters.
    auto* keys = new KeyReleaseFilter(this, [this](QObject* entry) {
        for (int i = 0; i < orva::smpc::kFilterCount; ++i)
            if (m_filter_widgets[static_cast<std::size_t>(i)].entry == entry) apply_filters(i);
    });
    for (int i = 0; i < orva::smpc::kFilterCount; ++i) {
        FilterWidgets& f = m_filter_widgets[static_cast<std::size_t>(i)];
        auto* group = new QWidget(bar);
        auto* column = new QVBoxLayout(group);
        column->setContentsMargins(0, 0, 12, 0);
        column->setSpacing(2);
        auto* line = new QHBoxLayout;
        auto* caption = new QLabel(QStringLiteral("Reazione"), group);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        f.entry = new QLineEdit(group);
        f.entry->setObjectName(QStringLiteral("reader_filter_%1").arg(i + 1));
        f.entry->setFixedWidth(150);
        f.entry->setPlaceholderText(QStringLiteral("Filtra..."));
        f.entry->setStyleSheet(
            QStringLiteral("QLineEdit { color: #FF8C00; font-weight: bold; background-color: #1f1f1f; }"));
        f.entry->installEventFilter(keys);
        f.next = new QPushButton(QStringLiteral(">"), group);
        f.next->setObjectName(QStringLiteral("reader_next_%1").arg(i + 1));
        // Narrow, yet wide enough for its sign within the bar's padding.
        f.next->setFixedWidth(std::max(34, f.next->minimumSizeHint().width()));
        // The index is captured by value because the loop variable is gone by the time the button
        // is clicked.
        connect(f.next, &QPushButton::clicked, this, [this, i] { navigate_match(i, 1); });
        line->addWidget(caption);
        line->addWidget(f.entry);
        line->addWidget(f.next);
        column->addLayout(line);
        f.counter = new QLabel(QStringLiteral("0/0"), group);
        f.counter->setObjectName(QStringLiteral("reader_counter_%1").arg(i + 1));
        QFont counter_font = f.counter->font();
        counter_font.setPointSize(11);
        f.counter->setFont(counter_font);
        column->addWidget(f.counter);
        row->addWidget(group);
    }
    row->addStretch(1);
    auto* reset = new QPushButton(QStringLiteral("Reset"), bar);
    reset->setObjectName(QStringLiteral("reader_reset"));
    connect(reset, &QPushButton::clicked, this, [this] { reset_filters(); });
    row->addWidget(reset);
    window->layout()->addWidget(bar);
}

// The colour must be one of the five names in the map: at() throws std::out_of_range for any
// other.
void PDF48ViewerApp::set_status(const QString& text, const QString& colour_name) {
    static const std::map<QString, orva::smpc::StatusColor> kByName{
        {QStringLiteral("yellow"), orva::smpc::StatusColor::Yellow},
        {QStringLiteral("orange"), orva::smpc::StatusColor::Orange},
        {QStringLiteral("green"), orva::smpc::StatusColor::Green},
        {QStringLiteral("grey"), orva::smpc::StatusColor::Grey},
        {QStringLiteral("red"), orva::smpc::StatusColor::Red}};
    m_status->setText(text);
    // Keeps the name next to the style it produces, so that a cancelled analysis can pass it back
    // to set_status instead of parsing a style sheet.
    m_status->setProperty("statusColor", colour_name);
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(status_colour(kByName.at(colour_name))));
}

void PDF48ViewerApp::set_status(const orva::smpc::SmpcStatus& status) {
    // Relies on status_color_name giving exactly the names that the map in the other overload
    // knows.
    set_status(q(status.text), QString::fromLatin1(status_color_name(status.color)));
}

// Reads the entries afresh on each call; the position in the array is the filter index that
// m_search uses.
std::array<std::string, orva::smpc::kFilterCount> PDF48ViewerApp::entry_texts() const {
    std::array<std::string, orva::smpc::kFilterCount> out;
    for (int i = 0; i < orva::smpc::kFilterCount; ++i)
        out[static_cast<std::size_t>(i)] = s(m_filter_widgets[static_cast<std::size_t>(i)].entry->text());
    return out;
}

// Ignores anything that does not end in ".pdf", in either case, without a message. An empty path
// must not get through, since load_and_analyze takes it as a request to open the file dialog.
void PDF48ViewerApp::load_file_from_path(const QString& path) {
    if (path.isEmpty() || !path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return;
    load_and_analyze(path);
}

// Changes widgets only. It also runs with a partial result during the analysis, when the user can
// still cancel, so the members describing the current document must stay as they are.
void PDF48ViewerApp::show_text_phase(const orva::smpc::SmpcAnalysis& a) {
    m_medicine_name->setText(q(a.name_label));
    m_text->setPlainText(q(a.section_text));
}

// Until the task has returned a result only widgets change; m_table, m_search,
// m_preview_text_content and m_current_file_path still describe the old document, which is what
// makes a cancel reversible. After that the steps run in a fixed order: drop the old search and
// table, show the new text, table and status, then either report the error and stop or load the
// search and apply the filters.
void PDF48ViewerApp::load_and_analyze(const QString& direct_path) {
    QString path = direct_path;
    if (path.isEmpty()) {
        const auto picked = shell::suite_state().prompts().open_file(
            m_window, QStringLiteral("Seleziona PDF"), {{QStringLiteral("PDF"), QStringLiteral("*.pdf")}});
        if (!picked || picked->isEmpty()) return;
        path = *picked;
    }
    // What the window shows now, put back as it was if the user cancels.
    const QString old_status = m_status->text();
    const QString old_colour = m_status->property("statusColor").toString();
    const QString old_name = m_medicine_name->text();
    const QString old_text = m_text->toPlainText();

    set_status(q(orva::smpc::analysis_status_text(s(path))), QStringLiteral("yellow"));
    m_text->clear();
    m_tree->clear();

    const std::string file = s(path);
    std::optional<orva::smpc::SmpcAnalysis> result;
    try {
        // The task borrows local variables by reference, so it must have ended before this call
        // returns. An empty result means the user cancelled.
        result = shell::run_long_task_for<orva::smpc::SmpcAnalysis>(
            m_window, QStringLiteral("Analisi di %1").arg(QFileInfo(path).fileName()),
            [&](common::ProgressState& progress) {
                return orva::smpc::analyze_smpc(
                    file, &progress,
                    [this](const orva::smpc::SmpcStatus& st) {
                        // Only orange statuses are shown while the task runs; the closing status
                        // is set further down from a.status(). The lambda borrows the status by
                        // reference, so it has to run before run_on_gui_thread returns.
                        if (st.color == orva::smpc::StatusColor::Orange)
                            shell::run_on_gui_thread([&] { set_status(st); });
                    },
                    [this](const orva::smpc::SmpcAnalysis& partial) {
                        shell::run_on_gui_thread([&] { show_text_phase(partial); });
                    });
            });
    } catch (const std::exception& e) {
        // analyze_smpc reports its failures in the result; anything else is a fault of the window.
        result = orva::smpc::SmpcAnalysis{};
        // With the error set, this result takes the failure path below: the message is shown in a
        // box and the filters are not applied.
        result->file = file;
        result->error = e.what();
        result->status_history.push_back({"Errore analisi", orva::smpc::StatusColor::Red});
    }
    // Cancelled: the saved texts go back into the widgets, and the table is refilled from m_table,
    // which the task did not touch. Once the old text is back the hits in m_search fit it again,
    // so the highlights are redrawn from them and the table is narrowed to the rows the filters
    // let through.
    if (!result) {
        set_status(old_status, old_colour);
        m_medicine_name->setText(old_name);
        m_text->setPlainText(old_text);
        if (m_table) populate_treeview(*m_table);
        redraw_highlights();
        update_table_view();
        return;
    }

    // The new document replaces the old one; the hits of the old text no longer mean anything.
    m_current_file_path = path;
    // Comes before m_table.reset(), because the search was given a pointer to that table and must
    // not keep it once the table is gone.
    m_search.set_content({}, {}, nullptr);
    m_table.reset();
    m_analysis = std::move(*result);
    const orva::smpc::SmpcAnalysis& a = *m_analysis;
    if (a.text_phase_done) {
        m_preview_text_content = q(a.section_text);
        show_text_phase(a);
    } else {
        // Failed before it found a name: the label must not go on naming the previous medicine.
        m_medicine_name->setText(q(a.name_label));
    }
    if (a.table) {
        m_table = a.table;
        populate_treeview(*m_table);
        // With a table, the box shows box_text() in place of the plain section text. The box and
        // m_preview_text_content can therefore differ, and hits must be placed by the box's
        // content.
        m_text->setPlainText(q(a.box_text()));
    }
    set_status(a.status());
    // The failure path returns without calling apply_filters, so counts from the previous document
    // would otherwise stay on show.
    for (auto& f : m_filter_widgets) f.counter->setText(QStringLiteral("0/0"));
    redraw_highlights();
    if (a.error) {
        // The filters are not applied now; typed later, they search what the box shows.
        m_search.set_content(s(m_preview_text_content), s(m_text->toPlainText()), nullptr);
        shell::suite_state().prompts().error(m_window, QStringLiteral("Errore"),
                                             QStringLiteral("Errore:\n%1").arg(q(*a.error)));
        return;
    }
    // Passes the address of the table held in m_table, not of the one in the analysis; it holds
    // until m_table is next reset or assigned.
    m_search.set_content(s(m_preview_text_content), a.box_text(), m_table ? &*m_table : nullptr);
    // The entries keep what was typed for the previous document, so those filters take effect on
    // the new one at once.
    apply_filters();
}

// Shows the whole table, unfiltered, and takes the columns from it. A row with fewer cells than
// there are columns leaves the rest blank.
void PDF48ViewerApp::populate_treeview(const orva::smpc::ReactionTable& table) {
    m_tree->clear();
    QStringList headers;
    for (const auto& c : table.columns) headers << q(c);
    m_tree->setColumnCount(static_cast<int>(headers.size()));
    m_tree->setHeaderLabels(headers);
    for (int i = 0; i < headers.size(); ++i) {
        m_tree->setColumnWidth(i, 200);
        m_tree->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (const auto& row : table.rows) {
        // Constructing the item with the tree as parent appends it as a row and gives the tree
        // ownership; clear() deletes it.
        auto* item = new QTreeWidgetItem(m_tree);
        for (std::size_t c = 0; c < row.size(); ++c) item->setText(static_cast<int>(c), q(row[c]));
    }
}

// Refills the tree with the rows the filters let through. view_rows gives indices into
// m_table->rows, so the search must have been loaded with this same table. The headers from
// populate_treeview survive clear().
void PDF48ViewerApp::update_table_view() {
    if (!m_table) return;
    m_tree->clear();
    for (const std::size_t r : m_search.view_rows(entry_texts())) {
        auto* item = new QTreeWidgetItem(m_tree);
        const auto& row = m_table->rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) item->setText(static_cast<int>(c), q(row[c]));
    }
}

// Hits are counted in code points while QTextCursor counts UTF-16 units, so each position goes
// through utf16_positions. In "😀rash" the table is {0, 2, 3, 4, 5, 6}: a hit at 1 of length 4
// selects from at[1] = 2 to at[5] = 6, exactly "rash".
void PDF48ViewerApp::redraw_highlights() {
    const QString content = m_text->toPlainText();
    const std::vector<int> at = utf16_positions(content);
    const auto selection = [&](std::size_t start, std::size_t length, const TagColours& colours) {
        QTextEdit::ExtraSelection sel;
        // Both ends are held to the last entry, so a hit beyond the text gives a shortened or
        // empty selection instead of an index outside the vector.
        const std::size_t end = std::min(start + length, at.size() - 1);
        sel.cursor = QTextCursor(m_text->document());
        sel.cursor.setPosition(at[std::min(start, at.size() - 1)]);
        sel.cursor.setPosition(at[end], QTextCursor::KeepAnchor);
        sel.format.setBackground(QColor(QString::fromLatin1(colours.background)));
        sel.format.setForeground(QColor(QString::fromLatin1(colours.text)));
        return sel;
    };
    QList<QTextEdit::ExtraSelection> selections;
    // Set aside and appended after all the ordinary hits, because later selections are painted
    // over earlier ones.
    std::optional<QTextEdit::ExtraSelection> focus;
    for (int i = 0; i < orva::smpc::kFilterCount; ++i) {
        const orva::smpc::FilterState& f = m_search.filter(i);
        for (const std::size_t hit : f.hits) selections << selection(hit, f.hit_length, kMatchTags[i]);
        // A filter can have a focused hit of its own, but only the filter navigated last shows it
        // in the focus colours.
        if (f.focus >= 0 && m_focus_filter == i)
            focus = selection(f.hits[static_cast<std::size_t>(f.focus)], f.hit_length, kFocusTag);
    }
    if (focus) selections << *focus;
    // Replaces the whole previous set, so an empty list removes every highlight; the document's
    // own text and formatting are not changed.
    m_text->setExtraSelections(selections);
}

void PDF48ViewerApp::apply_filters(std::optional<int> filter_idx) {
    if (m_preview_text_content.isEmpty()) return;
    m_search.apply(filter_idx, entry_texts());
    m_focus_filter = -1;  // every recomputation removes the focus tag
    for (int i = 0; i < orva::smpc::kFilterCount; ++i)
        m_filter_widgets[static_cast<std::size_t>(i)].counter->setText(q(m_search.filter(i).counter));
    redraw_highlights();
    update_table_view();
}

void PDF48ViewerApp::navigate_match(int idx, int direction) {
    if (!m_search.navigate(idx, direction, entry_texts())) return;
    const orva::smpc::FilterState& f = m_search.filter(idx);
    // Must be set before redraw_highlights, which compares it with each filter to decide which one
    // shows its focused hit.
    m_focus_filter = idx;
    m_filter_widgets[static_cast<std::size_t>(idx)].counter->setText(q(f.counter));
    redraw_highlights();
    const std::vector<int> at = utf16_positions(m_text->toPlainText());
    QTextCursor cursor(m_text->document());
    // The cursor is placed without selecting anything, since the colours come from the extra
    // selections; it only gives ensureCursorVisible a place to scroll to.
    cursor.setPosition(at[std::min(f.hits[static_cast<std::size_t>(f.focus)], at.size() - 1)]);
    m_text->setTextCursor(cursor);
    m_text->ensureCursorVisible();
}

void PDF48ViewerApp::reset_filters() {
    for (auto& f : m_filter_widgets) f.entry->clear();
    // Clearing an entry from code sends no key release, so the filters have to be applied here;
    // one call after the loop covers them all.
    apply_filters();
}

// Copies the section text as extracted, not the box's content, which may hold the table's grid
// form.
void PDF48ViewerApp::copy_to_clipboard() {
    if (m_preview_text_content.isEmpty()) return;
    QGuiApplication::clipboard()->setText(m_preview_text_content);
    shell::suite_state().prompts().info(m_window, QStringLiteral("Copiato"),
                                        QStringLiteral("Testo copiato."));
}

void PDF48ViewerApp::export_tables() {
    auto& prompts = shell::suite_state().prompts();
    // Needs an analysis that ended without an error and found tables. The export takes
    // found_tables, so the filters that narrow the table on screen have no effect on it.
    if (!m_analysis || m_analysis->error || !has_tables(m_analysis->found_tables)) {
        prompts.warning(m_window, QStringLiteral("Attenzione"),
                        QString::fromUtf8(orva::smpc::kNoTablesFound));
        return;
    }
    // completeBaseName drops only the last suffix: "scheda.v2.pdf" suggests
    // "scheda.v2_tabelle.xlsx".
    const QFileInfo pdf(m_current_file_path);
    const auto target =
        prompts.save_file(m_window, QStringLiteral("Esporta tabelle (Excel)"),
                          {{QStringLiteral("Excel files"), QStringLiteral("*.xlsx")}}, QStringLiteral("xlsx"),
                          pdf.completeBaseName() + QStringLiteral("_tabelle.xlsx"));
    if (!target || target->isEmpty()) return;
    const QString failed = QString::fromUtf8(orva::smpc::kTablesExportFailed);
    // A failed write ends in an error box and a return, so the success message appears only once
    // the workbook has been written.
    try {
        write_tables_workbook(s(*target), m_analysis->found_tables);
    } catch (const std::exception& e) {
        prompts.error(m_window, QStringLiteral("Errore"), failed + q(e.what()));
        return;
    }
    prompts.info(m_window, QStringLiteral("Successo"),
                 QStringLiteral("Tabelle esportate in:\n%1").arg(*target));
}

QString PDF48ViewerApp::pdf_file_url(const QString& path) {
    QString absolute = QFileInfo(path).absoluteFilePath();
    absolute.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (absolute.startsWith(QLatin1Char('/'))) absolute.remove(0, 1);
    return QStringLiteral("file:///") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/:"));
}

void PDF48ViewerApp::open_original_pdf_4_8() {
    if (m_current_file_path.isEmpty()) {
        shell::suite_state().prompts().warning(
            m_window, QStringLiteral("Attenzione"),
            QStringLiteral("Devi prima caricare un file PDF cliccando su 'Apri e Analizza PDF'."));
        return;
    }
    // The address is already percent-encoded, so strict parsing takes it as it stands instead of
    // trying to correct it. A returned value is the failure text, shown as it is.
    if (const auto failure = shell::suite_state().desktop().open_url(
            QUrl(pdf_file_url(m_current_file_path), QUrl::StrictMode)))
        shell::suite_state().prompts().error(m_window, QStringLiteral("Errore"), *failure);
}

}  // namespace orva::gui::smpc
