#include "app/analyses/date_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/analyses/ttd.h"

namespace orva::gui::analyses {

namespace {

// An entry `chars` characters wide, its text centred.
QLineEdit* small_entry(QWidget* parent, int chars, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAlignment(Qt::AlignCenter);
    const QFontMetrics fm(e->font());
    // The character cells plus the frame and the style's inner margins.
    e->setFixedWidth(fm.horizontalAdvance(QLatin1Char('0')) * chars + 16);
    return e;
}

}  // namespace

DateDialog::DateDialog(QWidget* parent, const QString& title, const QString& label) : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(label, this);
    prompt->setObjectName(QStringLiteral("date_prompt"));
    prompt->setAlignment(Qt::AlignCenter);
    layout->addWidget(prompt);

    m_day = small_entry(this, 3, "date_day");
    m_month = small_entry(this, 3, "date_month");
    m_year = small_entry(this, 5, "date_year");

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_day);
    row->addWidget(new QLabel(QStringLiteral("-"), this));
    row->addWidget(m_month);
    row->addWidget(new QLabel(QStringLiteral("-"), this));
    row->addWidget(m_year);
    row->addStretch(1);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Return in any entry confirms.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);

    // Typing moves on by itself: two characters of day go on to the month, two of month to the year.
    connect(m_day, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.size() >= 2) {
            m_month->setFocus(Qt::OtherFocusReason);
            m_month->selectAll();
        }
    });
    connect(m_month, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.size() >= 2) {
            m_year->setFocus(Qt::OtherFocusReason);
            m_year->selectAll();
        }
    });

    setTabOrder(m_day, m_month);
    setTabOrder(m_month, m_year);
    m_day->setFocus(Qt::OtherFocusReason);
}

QString DateDialog::result_text() const {
    return QString::fromStdString(orva::analyses::closing_date_text(
        m_day->text().toStdString(), m_month->text().toStdString(), m_year->text().toStdString()));
}

std::optional<QString> DateDialog::ask(QWidget* parent, const QString& title, const QString& label) {
    DateDialog dialog(parent, title, label);
    // The day entry has the focus when the dialog opens, whatever the window system chose.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.day()->setFocus(Qt::OtherFocusReason); });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result_text();
}

}  // namespace orva::gui::analyses
