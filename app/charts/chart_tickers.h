#pragma once
// Axis tickers for the chart model's two kinds of fixed ticks.
//
// LabelTicker: explicit ticks with their own labels (one per patient on the enrolment chart). When
// more labels are in view than the axis can show side by side, only every k-th is labelled, so
// that the labels stay readable and the axis stays cheap to paint with thousands of patients;
// zooming in brings every label back. Highlighted ticks are always kept, with an empty label: the
// chart widget paints their label itself, red and bold (QCustomPlot has no per-tick style).
//
// MonthTicker: a date axis with a tick on the first day of every n-th month (January and July for
// n = 6), labelled in a fixed format. When the view is too short to hold two such ticks it falls
// back to QCustomPlot's automatic date ticks in the same format.
//
// Both work in plot units (seconds since 1970 on date axes, no time zone).

#include <qcustomplot.h>

#include <QPointer>
#include <QString>
#include <vector>

namespace orva::gui::charts {

class LabelTicker : public QCPAxisTicker {
public:
    struct Tick {
        double value = 0;
        QString label;
        bool highlighted = false;
    };

    // `spacing` is the room one label needs along the axis, in pixels.
    LabelTicker(QCPAxis* axis, std::vector<Tick> ticks, double spacing);

    void generate(const QCPRange& range, const QLocale& locale, QChar format_char, int precision,
                  QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* tick_labels) override;

    const std::vector<Tick>& ticks() const { return m_ticks; }
    // Whether the last labels were chosen for another axis length than the axis has now.
    // QCustomPlot makes the ticks before it lays the plot out, so the first drawing after a
    // resize (a tab shown for the first time) thins them for the old length; the chart widget
    // draws once more when this is true.
    bool stale() const;

private:
    double axis_length() const;

    QPointer<QCPAxis> m_axis;
    double m_length_used = -1;               // the axis length of the last generate
    std::vector<Tick> m_ticks;               // sorted by value
    std::vector<std::size_t> m_highlighted;  // indexes into m_ticks
    double m_spacing;
};

class MonthTicker : public QCPAxisTicker {
public:
    MonthTicker(int months, QString qt_format);

    void generate(const QCPRange& range, const QLocale& locale, QChar format_char, int precision,
                  QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* tick_labels) override;

private:
    int m_months;
    QString m_format;
    QSharedPointer<QCPAxisTickerDateTime> m_fallback;
};

}  // namespace orva::gui::charts
