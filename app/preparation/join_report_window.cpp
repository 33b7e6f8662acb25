/*
 * Turns a finished mismatch report into a dialog, built once in the constructor from top to
 * bottom: heading, statistics frame, alert line, the key lists side by side and the closing
 * button. Small helpers make the labels and number blocks, so fonts and colours come from the
 * theme, while texts and figures come from the report. The class keeps pointers to the lists and
 * the button but none to the report. Closing the dialog also deletes it, so those pointers must
 * not be used afterwards.
 */
#include "app/preparation/join_report_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/suite_state.h"
#include "app/shell/theme.h"
#include "app/shell/window_fit.h"

namespace orva::gui::preparation {

namespace {

using shell::to_q;

constexpr int kWidth = 950;
constexpr int kHeight = 700;
// Text lines a key list shows at least; longer lists scroll.
constexpr int kListLines = 15;
constexpr int kCaptionWrap = 400;

// The parent owns the returned label; the caller still has to add it to a layout.
QLabel* label(const QString& text, QWidget* parent, int points, bool bold, orva::shell::ColourRole role) {
    auto* l = new QLabel(text, parent);
    l->setFont(shell::theme::font_of(l, points, bold));
    shell::theme::set_colour_role(l, role);
    return l;
}

// One block of the second statistics line: a small caption over a large bold number.
QWidget* block(const orva::preparation::MismatchBlock& b, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(16, 4, 16, 4);
    auto* caption = label(to_q(b.caption), w, 9, false, orva::shell::ColourRole::Default);
    caption->setAlignment(Qt::AlignCenter);
    auto* value = label(QString::number(b.value), w, 20, true, b.colour);
    value->setAlignment(Qt::AlignCenter);
    value->setObjectName(QStringLiteral("join_report_value"));
    layout->addWidget(caption);
    layout->addWidget(value);
    return w;
}

QString colour_css(orva::shell::ColourRole role) {
    return shell::theme::colour_name(role);
}

}  // namespace

JoinReportWindow::JoinReportWindow(QWidget* owner, const orva::preparation::MismatchReport& report)
    : QDialog(owner) {
    setObjectName(QStringLiteral("join_report"));
    // Deletion on close means the dialog must be created with new, never on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(to_q(report.title));
    setWindowModality(Qt::WindowModal);
    shell::fit_to_screen(this, QSize(kWidth, kHeight));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);

    layout->addWidget(label(to_q(report.heading), this, 15, true, orva::shell::ColourRole::Primary));

    auto* stats = new QFrame(this);
    stats->setObjectName(QStringLiteral("join_report_stats"));
    // The name in the selector keeps the border on this frame. QLabel derives from QFrame, so a
    // plain QFrame rule would also draw a box round the labels inside.
    stats->setStyleSheet(
        QStringLiteral("QFrame#join_report_stats { border: 1px solid %1; border-radius: 6px; }")
            .arg(colour_css(orva::shell::ColourRole::Secondary)));
    auto* stats_layout = new QVBoxLayout(stats);
    auto* totals = new QHBoxLayout;
    // The loop goes over pointers so that the two strings are not copied; equal stretch gives each
    // total half the width.
    for (const std::string* t : {&report.t1, &report.t2}) {
        auto* l = label(to_q(*t), stats, 11, true, orva::shell::ColourRole::Secondary);
        l->setAlignment(Qt::AlignCenter);
        totals->addWidget(l, 1);
    }
    stats_layout->addLayout(totals);
    auto* blocks = new QHBoxLayout;
    for (const orva::preparation::MismatchBlock& b : report.blocks) blocks->addWidget(block(b, stats), 1);
    stats_layout->addLayout(blocks);
    layout->addWidget(stats);

    layout->addWidget(label(to_q(report.alert), this, 11, true, orva::shell::ColourRole::Danger));

    auto* sections = new QHBoxLayout;
    // The bound of 2 matches the size of m_lists. With a single section the second entry stays
    // null, and so does what list(1) returns.
    for (std::size_t i = 0; i < report.sections.size() && i < 2; ++i) {
        const orva::preparation::MismatchSection& s = report.sections[i];
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("join_report_section"));
        frame->setStyleSheet(
            QStringLiteral("QFrame#join_report_section { border: 2px solid %1; border-radius: 6px; }")
                .arg(colour_css(s.colour)));
        auto* f = new QVBoxLayout(frame);
        f->addWidget(label(to_q(s.title), frame, 12, true, s.colour));
        auto* caption = label(to_q(s.caption), frame, 9, false, orva::shell::ColourRole::Default);
        caption->setWordWrap(true);
        caption->setMaximumWidth(kCaptionWrap);
        f->addWidget(caption);
        auto* list = new QPlainTextEdit(frame);
        list->setObjectName(QStringLiteral("join_report_list"));
        list->setReadOnly(true);
        // Without wrapping, one key stays on one row, and a long key scrolls sideways.
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        list->setFont(shell::theme::monospace_font(10));
        QStringList lines;
        for (const auto& line : s.lines) lines << to_q(line);
        list->setPlainText(lines.join(QLatin1Char('\n')));
        // Fifteen lines plus both frame edges and 8 pixels of slack: with 16-pixel lines and a
        // 1-pixel frame that is 240 + 2 + 8 = 250. The font must be set before this, since the
        // height is measured from it.
        list->setMinimumHeight(QFontMetrics(list->font()).lineSpacing() * kListLines +
                               2 * list->frameWidth() + 8);
        f->addWidget(list, 1);
        auto* total = label(to_q(s.total), frame, 10, true, orva::shell::ColourRole::Default);
        total->setAlignment(Qt::AlignRight);
        f->addWidget(total);
        sections->addWidget(frame, 1);
        m_lists[i] = list;
    }
    // This is the one row with a stretch factor, so extra window height goes to the lists.
    layout->addLayout(sections, 1);

    m_close = new QPushButton(to_q(report.button), this);
    m_close->setObjectName(QStringLiteral("join_report_close"));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(m_close, 0, Qt::AlignHCenter);
}

}  // namespace orva::gui::preparation
