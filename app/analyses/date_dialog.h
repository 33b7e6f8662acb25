#pragma once
// The closing-date dialog of the TTD analysis: a prompt above three small entries for day, month
// and year separated by "-". The focus starts in the day entry and moves on by itself once the day
// holds two characters, and from a two-character month to the year, so a date is typed in one go.
// OK (or Return) confirms, Cancel (or Escape) cancels.
//
// The result is the text "DD-MM-YYYY" built by core (closing_date_text: day and month padded to two
// digits, year trimmed), or empty when the year is empty or the day or month is empty or 00; the
// caller treats an empty result as a cancel. What the text means as a date is decided later by
// core, so an impossible date such as 31-02-2024 comes back as typed.

#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;

namespace orva::gui::analyses {

class DateDialog : public QDialog {
    Q_OBJECT
public:
    DateDialog(QWidget* parent, const QString& title, const QString& label);

    // The text of the three entries as described above.
    QString result_text() const;

    // Shows the dialog modally. nullopt when cancelled; otherwise result_text() (possibly empty).
    static std::optional<QString> ask(QWidget* parent, const QString& title, const QString& label);

    QLineEdit* day() const { return m_day; }
    QLineEdit* month() const { return m_month; }
    QLineEdit* year() const { return m_year; }

private:
    QLineEdit* m_day;
    QLineEdit* m_month;
    QLineEdit* m_year;
};

}  // namespace orva::gui::analyses
