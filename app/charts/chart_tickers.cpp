/*
 * Chooses which ticks and labels an axis shows for the range in view. One ticker thins a sorted
 * list of given ticks to what the axis length can hold, and remembers that length so that a later
 * change can be noticed. The other computes month starts from the calendar and hands over to
 * automatic date ticks when fewer than two fall in view. Neither produces sub-ticks of its own.
 */
#include "app/charts/chart_tickers.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "app/charts/chart_style.h"

namespace orva::gui::charts {

// ---------------------------------------------------------------- LabelTicker

LabelTicker::LabelTicker(QCPAxis* axis, std::vector<Tick> ticks, double spacing)
    : m_axis(axis), m_ticks(std::move(ticks)), m_spacing(std::max(1.0, spacing)) {
    // The binary searches in generate need this order, and the highlighted indexes are only valid
    // once it is final.
    std::stable_sort(m_ticks.begin(), m_ticks.end(),
                     [](const Tick& a, const Tick& b) { return a.value < b.value; });
    for (std::size_t i = 0; i < m_ticks.size(); ++i)
        if (m_ticks[i].highlighted) m_highlighted.push_back(i);
}

double LabelTicker::axis_length() const {
    if (!m_axis || !m_axis->axisRect()) return 0;
    return m_axis->orientation() == Qt::Horizontal ? m_axis->axisRect()->width()
                                                   : m_axis->axisRect()->height();
}

bool LabelTicker::stale() const {
    // A negative stored length means the last generate had no ticks in view, so there is nothing
    // to redo.
    return m_length_used >= 0 && std::abs(axis_length() - m_length_used) >= 1;
}

void LabelTicker::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                           QVector<double>* sub_ticks, QVector<QString>* tick_labels) {
    ticks.clear();
    if (sub_ticks) sub_ticks->clear();
    if (tick_labels) tick_labels->clear();

    const auto first = std::lower_bound(m_ticks.begin(), m_ticks.end(), range.lower,
                                        [](const Tick& t, double v) { return t.value < v; });
    const auto last = std::upper_bound(first, m_ticks.end(), range.upper,
                                       [](double v, const Tick& t) { return v < t.value; });
    const auto in_view = static_cast<std::size_t>(last - first);
    // Reset before the early return, so that an empty view never counts as stale.
    m_length_used = -1;
    if (in_view == 0) return;

    const double length = axis_length();
    m_length_used = length;
    // With 400 px and 20 px per label the capacity is 20; 50 ticks in view then give a stride of
    // 3. An axis without a length yet keeps every tick.
    const std::size_t capacity =
        length > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(length / m_spacing)) : in_view;
    // Every stride-th tick by its position in the whole list, so labels do not hop while panning.
    const std::size_t stride = in_view <= capacity ? 1 : (in_view + capacity - 1) / capacity;

    // Frees room around a highlighted tick: with stride 3 and a highlight at index 10, the plain
    // ticks 9 and 12 are dropped.
    auto near_highlight = [&](std::size_t i) {
        if (stride == 1) return false;
        for (std::size_t h : m_highlighted)
            if (h != i && (h > i ? h - i : i - h) < stride) return true;
        return false;
    };

    const auto begin = static_cast<std::size_t>(first - m_ticks.begin());
    const auto end = static_cast<std::size_t>(last - m_ticks.begin());
    ticks.reserve(static_cast<qsizetype>(std::min(in_view, capacity + m_highlighted.size())));
    for (std::size_t i = begin; i < end; ++i) {
        const Tick& t = m_ticks[i];
        if (!t.highlighted && (i % stride != 0 || near_highlight(i))) continue;
        ticks.push_back(t.value);
        if (tick_labels) tick_labels->push_back(t.highlighted ? QString() : t.label);
    }
}

// ---------------------------------------------------------------- MonthTicker

MonthTicker::MonthTicker(int months, QString qt_format)
    : m_months(std::max(1, months)), m_format(std::move(qt_format)), m_fallback(new QCPAxisTickerDateTime) {
    m_fallback->setDateTimeFormat(m_format);
    // Same zone as date_text, so that fallback labels and month labels name the same days.
    m_fallback->setTimeZone(QTimeZone::utc());
}

void MonthTicker::generate(const QCPRange& range, const QLocale& locale, QChar format_char, int precision,
                           QVector<double>& ticks, QVector<double>* sub_ticks,
                           QVector<QString>* tick_labels) {
    ticks.clear();
    if (sub_ticks) sub_ticks->clear();
    if (tick_labels) tick_labels->clear();
    if (!std::isfinite(range.lower) || !std::isfinite(range.upper) || range.upper <= range.lower) return;

    const QDate lo =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(range.lower)), QTimeZone::utc()).date();
    const QDate hi =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::ceil(range.upper)), QTimeZone::utc()).date();
    // Far zoomed out the step grows by whole multiples, keeping the ticks on the same months.
    const long long span_months =
        (static_cast<long long>(hi.year()) - lo.year()) * 12 + (hi.month() - lo.month()) + 1;
    // Doubling limits the number of ticks: 121 months at a step of 1 go to 2, then 4, where 121 /
    // 4 = 30 passes.
    int step = m_months;
    while (span_months / step > 40) step *= 2;

    // The first tick month at or after the start of the view: months 1, 1 + n, 1 + 2n, ... of a year
    // (multiples of the step counted from January of year 0 when the step was widened).
    long long index = static_cast<long long>(lo.year()) * 12 + (lo.month() - 1);
    if (QDate(lo.year(), lo.month(), 1) < lo) ++index;
    // Rounds up to a multiple of the step. For n = 6 and a view starting 15 March 2024, the index
    // 24290 moves to 24291 for the begun month and then to 24294, which is July 2024.
    index = ((index + step - 1) / step) * step;
    for (;; index += step) {
        const QDate d(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1);
        const double t = static_cast<double>(QDateTime(d, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
        if (t > range.upper) break;
        if (t >= range.lower) ticks.push_back(t);
    }

    // The labels are filled in only after this check, because the fallback writes ticks and labels
    // itself.
    if (ticks.size() < 2) {
        m_fallback->generate(range, locale, format_char, precision, ticks, sub_ticks, tick_labels);
        return;
    }
    if (tick_labels)
        for (double t : ticks) tick_labels->push_back(date_text(t, m_format));
}

}  // namespace orva::gui::charts
