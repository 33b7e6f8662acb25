/*
 * Builds the main window as a tree of widgets and connects its controls to free functions. The
 * constructor fills the shared label table in the suite state first, because the registered labels
 * take their first text and colour from it while the content is being built. Sidebar tool buttons
 * are generated from the registered tools and kept with their tool class, so that they can be
 * enabled or disabled afterwards. Widgets meant to be written to from elsewhere are entered in
 * UI_WIDGETS as they are created. Later, an event filter turns key releases in the two entries
 * into updates, and closing the window also closes its visible tool windows.
 */
#include "app/shell/dashboard_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

#include "app/shell/dashboard_actions.h"
#include "app/shell/launchers.h"
#include "app/shell/open_app.h"
#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/toggle_switch.h"
#include "app/shell/tool_registry.h"
#include "app/shell/window_fit.h"

namespace orva::gui::shell {
namespace {

// The font is worked out from the label itself, so the label has to exist before it is styled.
// Colour is passed as a role and not as a fixed value, which leaves the actual shade to the theme.
QLabel* make_label(const QString& text, QWidget* parent, int points = 10, bool bold = false,
                   orva::shell::ColourRole role = orva::shell::ColourRole::Default) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font_of(label, points, bold));
    theme::set_colour_role(label, role);
    return label;
}

// A registered label, with its initial text and colour from core.
QLabel* make_registered_label(const char* key, QWidget* parent, int points) {
    // Reads dashboard_labels, so the constructor must have stored the initial labels before any
    // caller gets here. The key serves three times: to find the text, as the object name and as
    // the name in UI_WIDGETS.
    SuiteState& s = suite_state();
    const orva::shell::LabelText& initial = s.dashboard_labels[key];
    auto* label = make_label(QString::fromStdString(initial.text), parent, points, false, initial.role);
    label->setObjectName(QString::fromLatin1(key));
    s.UI_WIDGETS.register_widget(QString::fromLatin1(key), label);
    return label;
}

// Makes a read-only text box whose height is fixed to show `lines` rows of text; longer content
// scrolls.
QPlainTextEdit* make_preview(const char* key, int lines, const char* text_colour, const char* background,
                             QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(key));
    box->setReadOnly(true);
    // Without wrapping, one line of text stays one row, which the row count used for the height
    // relies on. Wide lines scroll sideways.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setFont(theme::monospace_font(10));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: %1; background-color: %2; border: 1px solid #46607a; }")
            .arg(QLatin1String(text_colour), QLatin1String(background)));
    // Measured from the box's own font, so this must come after setFont. With a line spacing of
    // 16, 4 lines and a frame of 1, the height is 64 + 2 + 8 = 74 pixels; the last 8 leave room
    // for the inner margins.
    const int line = QFontMetrics(box->font()).lineSpacing();
    box->setFixedHeight(line * lines + 2 * box->frameWidth() + 8);
    suite_state().UI_WIDGETS.register_widget(QString::fromLatin1(key), box);
    return box;
}

// One-line entry, 10 characters wide.
QLineEdit* make_entry(const char* key, const QString& text, QWidget* parent) {
    auto* entry = new QLineEdit(text, parent);
    entry->setObjectName(QString::fromLatin1(key));
    // The width is that of ten zeros in the entry's font plus 14 pixels for frame and padding:
    // 8-pixel digits give 94. It limits only what is visible, not how much can be typed.
    entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10 + 14);
    suite_state().UI_WIDGETS.register_widget(QString::fromLatin1(key), entry);
    return entry;
}

// A push button showing `caption` exactly: a lone '&' would otherwise mark a keyboard mnemonic
// ("Curve & TTD" would show as "Curve _TTD"). The exact caption stays in the "caption" property.
QPushButton* make_button(const QString& caption, QWidget* parent) {
    // replace() changes the string it is called on, so it works on a temporary copy and `caption`
    // keeps its single '&' for the property and the accessible name below.
    auto* b = new QPushButton(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    b->setProperty("caption", caption);
    b->setAccessibleName(caption);
    return b;
}

// The button styles used in the sidebar. Each one corresponds to a style name that look_name()
// returns and theme::set_look() receives, so a new entry here needs a case there too.
enum class Look { Link, SolidInfo, OutlineLight, OutlineWarning, OutlineDanger };

// The switch has no default branch, so a compiler that checks enum switches can point out an
// enumerator added without a name.
QString look_name(Look look) {
    switch (look) {
        case Look::Link:
            return QStringLiteral("link");
        case Look::SolidInfo:
            return QStringLiteral("solid-info");
        case Look::OutlineLight:
            return QStringLiteral("outline-light");
        case Look::OutlineWarning:
            return QStringLiteral("outline-warning");
        case Look::OutlineDanger:
            return QStringLiteral("outline-danger");
    }
    // Reached only by a value outside the enumerators; the result is then an empty style name.
    return {};
}

}  // namespace

// The order of the steps matters: the shared state first, then the widgets that read it, and last
// the enabling of the buttons those steps created.
DashboardWindow::DashboardWindow(QWidget* parent) : QMainWindow(parent) {
    SuiteState& s = suite_state();
    s.root = this;
    // Must run before build_content(), whose registered labels copy their text and colour from
    // this table. The two settings are passed in so that the first status texts can reflect the
    // values currently in force.
    s.dashboard_labels = orva::shell::initial_labels(s.GLOBAL_GCICLO, s.GLOBAL_SHORT_TREAT_THRESHOLD);

    setObjectName(QStringLiteral("dashboard"));
    setWindowTitle(QStringLiteral("ORVA 2026  Qrnt Suite 2026 v32"));
    fit_to_screen(this, QSize(1400, 950));

    // Sidebar and content each scroll when the screen is smaller than they are (a 1280 × 720
    // workstation), so the window always fits the screen.
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The sidebar is added without a stretch factor and has a fixed width, so the content area
    // beside it, added with stretch 1, takes all the remaining width. In a window 1400 pixels wide
    // that is 1400 - 260 = 1140.
    layout->addWidget(build_sidebar());
    auto* content = new QScrollArea(central);
    content->setObjectName(QStringLiteral("content_scroll_area"));
    content->setFrameShape(QFrame::NoFrame);
    // Lets the content grow with the window. Scroll bars appear only once the viewport is smaller
    // than the content's minimum size.
    content->setWidgetResizable(true);
    content->setWidget(build_content());
    layout->addWidget(content, 1);
    setCentralWidget(central);

    // Has to follow build_sidebar(), which fills m_tool_buttons. Any earlier the list would be
    // empty and no button would be disabled.
    refresh_tool_buttons();
}

DashboardWindow::~DashboardWindow() {
    // The tool windows are children and go with this window; the registry entries turn null.
    SuiteState& s = suite_state();
    // Clears the pointer only if it still refers to this window. If another dashboard has been
    // constructed since, root belongs to that one and must survive this destructor.
    if (s.root == this) s.root = nullptr;
}

// Returns a frame of fixed width holding a scroll area, which in turn holds the column of headings
// and buttons.
QWidget* DashboardWindow::build_sidebar() {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("sidebar"));
    frame->setFixedWidth(260);
    frame->setAutoFillBackground(true);
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(frame);
    area->setObjectName(QStringLiteral("sidebar_scroll_area"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the inner widget paints a background, so the colour of the outer
    // frame shows through behind the buttons.
    area->viewport()->setAutoFillBackground(false);
    frame_layout->addWidget(area);
    auto* sidebar = new QWidget(area);
    sidebar->setObjectName(QStringLiteral("sidebar_buttons"));
    sidebar->setAutoFillBackground(false);
    area->setWidget(sidebar);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(10, 18, 10, 12);
    layout->setSpacing(3);

    auto* title = make_label(QStringLiteral("ORVA VALMESI"), sidebar, 15, true);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(8);

    // These helpers capture local variables by reference and are therefore valid only while this
    // function runs. The click handlers connected below live longer and must not capture the same
    // way.
    auto add_button = [&](const QString& text, Look look) {
        QPushButton* b = make_button(text, sidebar);
        b->setFont(theme::font_of(b, 10));
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        theme::set_look(b, look_name(look));
        layout->addWidget(b);
        return b;
    };
    auto add_heading = [&](const QString& text) {
        layout->addSpacing(10);
        auto* h = new QLabel(text, sidebar);
        h->setFont(theme::font_of(h, 12, true));
        h->setAlignment(Qt::AlignCenter);
        h->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(theme::kSectionHeading)));
        layout->addWidget(h);
        layout->addSpacing(2);
    };
    auto add_tool = [&](const SidebarTool& t) {
        QPushButton* b = add_button(QString::fromUtf8(t.description.caption), Look::Link);
        // Copied out because `t` refers to an element of the local `tools` vector, which is gone
        // by the time the button is clicked. The handler then captures the copies by value.
        const QString app_class = t.app_class;
        const QString title_text = QString::fromUtf8(t.description.title);
        const bool universal = t.description.uses_universal_file;
        connect(b, &QPushButton::clicked, this,
                [app_class, title_text, universal] { open_app(app_class, title_text, universal); });
        // Only tool buttons are recorded here. The launcher buttons are not, so
        // refresh_tool_buttons() leaves them enabled.
        m_tool_buttons.push_back({b, app_class});
    };

    // Each section: its heading, its registered tools in order, then the launchers that belong to it.
    const std::vector<SidebarTool> tools = sidebar_tools();
    // Sections follow the order of kToolSections, and within a section the tools keep the order
    // sidebar_tools() gave them. The full list is scanned once per section, and a section without
    // tools still gets its heading.
    for (ToolSection section : kToolSections) {
        add_heading(section_heading(section));
        for (const SidebarTool& t : tools)
            if (t.description.section == section) add_tool(t);
        // These launchers are tied to a section and not to a registration, so they are added by
        // hand after that section's last tool.
        if (section == ToolSection::Analyses) {
            layout->addSpacing(4);
            connect(add_button(QStringLiteral("🔍 Cerca Evidenze"), Look::SolidInfo), &QPushButton::clicked,
                    this, [] { cerca_evidenze_cmd(); });
        } else if (section == ToolSection::Pharmacovigilance) {
            connect(add_button(QStringLiteral("🔍 Consulta RCP"), Look::Link), &QPushButton::clicked, this,
                    [] { launch_pdf_reader_v1(); });
        }
    }

    layout->addSpacing(22);
    connect(add_button(QStringLiteral("📖 Manuale Struttura"), Look::Link), &QPushButton::clicked, this,
            [] { open_structure_pdf(); });
    connect(add_button(QStringLiteral("📖 Manuale Utente"), Look::Link), &QPushButton::clicked, this,
            [] { open_user_manual_pdf(); });
    layout->addSpacing(6);
    connect(add_button(QStringLiteral("📊 Apri StatsDirect"), Look::OutlineLight), &QPushButton::clicked, this,
            [] { launch_stats_direct(); });
    layout->addSpacing(4);
    connect(add_button(QStringLiteral("⚖ Proprietà & Liberatoria"), Look::OutlineWarning),
            &QPushButton::clicked, this, [] { show_disclaimer(); });
    layout->addSpacing(4);
    // close() comes first so that closeEvent() can close the tool windows before the application
    // is told to quit.
    connect(add_button(QStringLiteral("Esci"), Look::OutlineDanger), &QPushButton::clicked, this, [this] {
        close();
        QCoreApplication::quit();
    });

    // The stretch takes up spare height in a tall window, which keeps the buttons together at the
    // top.
    layout->addStretch(1);
    return frame;
}

// Stacks header, settings card, welcome line, status box and footer. The status box is the one
// with a stretch factor, so it receives the extra height.
QWidget* DashboardWindow::build_content() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(make_label(QStringLiteral("Dashboard Generale"), content, 24, true));
    auto* version = make_label(QStringLiteral("v32"), content, 14, true, orva::shell::ColourRole::Secondary);
    version->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    header->addSpacing(10);
    // Aligned to the bottom of the row so that the smaller version text sits level with the lower
    // edge of the 24-point title instead of floating at mid-height.
    header->addWidget(version, 0, Qt::AlignBottom);
    header->addStretch(1);
    layout->addLayout(header);

    layout->addWidget(build_card());

    auto* welcome = make_label(QStringLiteral("Benvenuto nella Suite ORVA VALMESI Quarneto"), content, 16,
                               false, orva::shell::ColourRole::Secondary);
    welcome->setFont(theme::font_of(welcome, 16, false, true));
    layout->addWidget(welcome);

    layout->addWidget(build_status_box(), 1);

    auto* footer = make_label(QStringLiteral("v2026.QJ.v32 - Quarneto Monolithic Build"), content, 9, false,
                              orva::shell::ColourRole::Secondary);
    footer->setAlignment(Qt::AlignRight);
    layout->addWidget(footer);
    return content;
}

// Lays the settings out in four columns. The first three end in a stretch that keeps their widgets
// at the top, and only the fourth widens with the window.
QWidget* DashboardWindow::build_card() {
    SuiteState& s = suite_state();
    auto* card = new QGroupBox(QStringLiteral("Configurazione Universale"), this);
    card->setObjectName(QStringLiteral("card"));
    auto* columns = new QHBoxLayout(card);
    columns->setContentsMargins(14, 18, 14, 12);
    columns->setSpacing(18);

    // Column 1: the universal file.
    auto* col1 = new QVBoxLayout;
    col1->setSpacing(6);
    col1->addWidget(make_label(QStringLiteral("File Excel di Lavoro:"), card, 10, true));
    col1->addWidget(make_registered_label(orva::shell::kLabelLoadedFile, card, 10));
    auto* buttons = new QHBoxLayout;
    auto* choose = make_button(QStringLiteral("📂 Scegli File"), card);
    theme::set_look(choose, QStringLiteral("solid-primary"));
    connect(choose, &QPushButton::clicked, this, [] { load_universal_file(); });
    auto* refresh = make_button(QStringLiteral("🔄 Aggiorna"), card);
    theme::set_look(refresh, QStringLiteral("solid-info"));
    connect(refresh, &QPushButton::clicked, this, [] { refresh_drug_mapping(); });
    buttons->addWidget(choose);
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    col1->addLayout(buttons);
    auto* sd_switch =
        new ToggleSwitch(QStringLiteral("Escludi Single Delivery = yes\n(per app file universale)"),
                         orva::shell::ColourRole::Danger, card);
    sd_switch->setObjectName(QStringLiteral("single_delivery_switch"));
    // The stored state is applied before the signal is connected, so building the window does not
    // run the handler as if the user had moved the switch.
    sd_switch->setChecked(s.single_delivery_var);
    // The new state is stored first because toggle_sd_filter() takes no argument and works from
    // the suite state. In the other order it would see the previous position.
    connect(sd_switch, &QCheckBox::toggled, this, [](bool on) {
        suite_state().single_delivery_var = on;
        toggle_sd_filter();
    });
    col1->addWidget(sd_switch);
    col1->addStretch(1);
    columns->addLayout(col1);

    // Column 2: the two global settings.
    auto* col2 = new QVBoxLayout;
    col2->setSpacing(6);
    col2->addWidget(make_label(QStringLiteral("Giorni Ciclo (Global):"), card, 10));
    m_entry_gciclo = make_entry("entry_gciclo", QString::number(s.GLOBAL_GCICLO), card);
    // Routes the entry's events through eventFilter() of this window, which tells the two entries
    // apart by comparing pointers. The member must therefore be assigned before events arrive.
    m_entry_gciclo->installEventFilter(this);
    col2->addWidget(m_entry_gciclo);
    col2->addWidget(make_registered_label(orva::shell::kLabelGcicloStatus, card, 10));
    col2->addSpacing(4);
    col2->addWidget(make_label(QStringLiteral("Soglia Tratt. Brevi (erog/somm <):"), card, 10));
    m_entry_short_treat =
        make_entry("entry_short_treat", QString::number(s.GLOBAL_SHORT_TREAT_THRESHOLD), card);
    m_entry_short_treat->installEventFilter(this);
    col2->addWidget(m_entry_short_treat);
    col2->addWidget(make_registered_label(orva::shell::kLabelShortTreatStatus, card, 10));
    col2->addStretch(1);
    columns->addLayout(col2);

    // Column 3: the date span.
    auto* col3 = new QVBoxLayout;
    col3->setSpacing(6);
    col3->addWidget(make_label(QStringLiteral("Statistiche Date (Global):"), card, 10));
    // The order of the keys is the order on screen, from the earliest date down to the difference.
    for (const char* key : {orva::shell::kLabelDateMin, orva::shell::kLabelDateMax,
                            orva::shell::kLabelDateProj, orva::shell::kLabelDateDiff})
        col3->addWidget(make_registered_label(key, card, 9));
    col3->addStretch(1);
    columns->addLayout(col3);

    // Column 4: the drug label list, taking the remaining width.
    auto* col4 = new QVBoxLayout;
    col4->setSpacing(6);
    col4->addWidget(make_label(QStringLiteral("Labels Drug ID (solo per timeline):"), card, 10));
    auto* canvas = new QScrollArea(card);
    canvas->setObjectName(QStringLiteral("drug_list_canvas"));
    // A fixed height keeps a long drug list from stretching the card; the list scrolls inside
    // these 100 pixels instead.
    canvas->setFixedHeight(100);
    canvas->setWidgetResizable(true);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selectors name the two widgets by object name, so the style does not spread to other
    // children. Both %1 marks are filled by the single arg() call, which gives area and container
    // the same background.
    canvas->setStyleSheet(
        QStringLiteral("QScrollArea#drug_list_canvas { background-color: %1; border: 1px solid #46607a; }"
                       "QWidget#drug_list_container { background-color: %1; }")
            .arg(QLatin1String(theme::kDrugListBackground)));
    auto* container = new QWidget(canvas);
    container->setObjectName(QStringLiteral("drug_list_container"));
    auto* list_layout = new QVBoxLayout(container);
    list_layout->setContentsMargins(4, 4, 4, 4);
    list_layout->setSpacing(2);
    // The trailing stretch absorbs unused height. Rows inserted before it stay packed at the top,
    // while rows added after it would be pushed to the bottom.
    list_layout->addStretch(1);
    canvas->setWidget(container);
    // The scroll area and its inner container get separate keys, so code that fills the list can
    // reach the container's layout directly.
    s.UI_WIDGETS.register_widget(QStringLiteral("drug_list_canvas"), canvas);
    s.UI_WIDGETS.register_widget(QStringLiteral("drug_list_container"), container);
    col4->addWidget(canvas);
    col4->addStretch(1);
    columns->addLayout(col4, 1);
    return card;
}

// Shows the loaded file in a larger font, then one line per statistic, then the two preview boxes
// and a usage hint.
QWidget* DashboardWindow::build_status_box() {
    auto* box = new QGroupBox(QStringLiteral("Stato Corrente"), this);
    box->setObjectName(QStringLiteral("status_box"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 20, 14, 12);
    layout->setSpacing(4);

    layout->addWidget(make_registered_label(orva::shell::kLabelDashboardFile, box, 12));
    for (const char* key : {orva::shell::kLabelHospitals, orva::shell::kLabelDrugs, orva::shell::kLabelPdds,
                            orva::shell::kLabelSingleDelivery, orva::shell::kLabelUniqueCodes,
                            orva::shell::kLabelTotalRecords, orva::shell::kLabelShortTreatments}) {
        QLabel* label = make_registered_label(key, box, 10);
        // Wrapping together with the 800-pixel limit makes a long text grow downwards instead of
        // widening the window. Mouse selection lets the user copy figures out of a label.
        label->setWordWrap(true);
        label->setMaximumWidth(800);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }

    layout->addSpacing(6);
    layout->addWidget(make_label(QStringLiteral("Anteprima per Drug ID (una riga per farmaco):"), box, 10,
                                 true, orva::shell::ColourRole::Secondary));
    layout->addWidget(make_preview("preview_text", 6, "#ffffff", theme::kPreviewBackground, box));
    layout->addWidget(make_label(QStringLiteral("Dati Processati (Prime 3 righe, Colonne A-N):"), box, 10,
                                 true, orva::shell::ColourRole::Warning));
    layout->addWidget(
        make_preview("preview_text_processed", 4, "#f39c12", theme::kProcessedPreviewBackground, box));

    layout->addStretch(1);
    auto* hint =
        new QLabel(QStringLiteral("Utilizza la Sidebar a sinistra per accedere agli strumenti.\n"
                                  "I moduli Analisi utilizzeranno automaticamente il file universale se "
                                  "selezionato."),
                   box);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    layout->addWidget(hint);
    return box;
}

// Can be called repeatedly: it asks the registry again each time and sets both states, so a tool
// registered after construction becomes usable on the next call.
void DashboardWindow::refresh_tool_buttons() {
    for (const auto& t : m_tool_buttons) {
        // The entries are QPointers, which turn null when their button is destroyed, so an entry
        // that outlives its button is passed over.
        if (!t.button) continue;
        const bool built = tool_registered(t.app_class);
        t.button->setEnabled(built);
        // The empty text removes a tooltip left by an earlier call made while the tool was not
        // registered.
        t.button->setToolTip(built ? QString()
                                   : QStringLiteral("Strumento non ancora disponibile in questa versione"));
    }
}

// Compares the "caption" property and not the visible text, in which every '&' is doubled. The
// search goes through all levels of children and returns the first match. A button without that
// property yields an empty caption, so it can match only an empty `text`.
QPushButton* DashboardWindow::button(const QString& text) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->property("caption").toString() == text) return b;
    return nullptr;
}

// Receives events for both entries before the entries themselves do. Acting on the release means
// that the preceding press has already changed the text.
bool DashboardWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every key release re-reads the whole entry, as the user sees it after that key.
    if (event->type() == QEvent::KeyRelease) {
        if (watched == m_entry_gciclo)
            update_global_gciclo();
        else if (watched == m_entry_short_treat)
            update_short_treatments();
    }
    // The key event is observed and not consumed: the result comes from the base class, so the
    // entry still handles the key normally.
    return QMainWindow::eventFilter(watched, event);
}

// Looks at direct children only, and isWindow() separates the tool windows from embedded widgets
// such as the central one, which must not be closed on their own.
void DashboardWindow::closeEvent(QCloseEvent* event) {
    // Tool windows close with the dashboard, at once, not only when the process ends.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isWindow() && child->isVisible()) child->close();
    // Left until last so that the tool windows have been asked to close before the base class
    // handles the dashboard's own event.
    QMainWindow::closeEvent(event);
}

}  // namespace orva::gui::shell
