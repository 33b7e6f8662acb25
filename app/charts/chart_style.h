#pragma once
// The Qt forms of the chart model's colours, lines, fonts and values.
//
// The window's chart models give sizes in typographic points (they follow figure sizes in inches);
// the screen works in device-independent pixels, so every width, marker size and arrow size goes
// through a points-to-pixels factor taken from the widget's logical DPI. Font sizes stay in points
// (QFont::setPointSizeF does the conversion itself).
//
// On a date axis a model value is milliseconds since 1970; the plot works in seconds (the unit of
// QCustomPlot's date ticker), so values are converted on the way in and out with plot_value and
// model_value.

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>
#include <string_view>

#include "core/charts/chart_model.h"

namespace orva::gui::charts {

// `c` with its alpha multiplied by `extra_alpha` (a series' opacity).
QColor qcolor(const orva::charts::Color& c, double extra_alpha = 1.0);

Qt::PenStyle pen_style(orva::charts::LineDash dash);

// A pen for a model line; `px_per_pt` converts the width.
QPen line_pen(const orva::charts::LineStyle& line, double px_per_pt, double extra_alpha = 1.0);

QFont chart_font(double size_pt, bool bold = false);

// Qt's date format for a strftime-style one ("%d-%m-%Y" -> "dd-MM-yyyy"). Conversions known:
// %d %m %Y %y %H %M %S %b %B %a %A %j(as day) %%; other characters are kept as literal text.
QString qt_date_format(std::string_view strftime_format);

// Model value -> plot value and back, on an axis of `kind`.
inline double plot_value(orva::charts::AxisKind kind, double v) {
    return kind == orva::charts::AxisKind::Date ? v / 1000.0 : v;
}
inline double model_value(orva::charts::AxisKind kind, double v) {
    return kind == orva::charts::AxisKind::Date ? v * 1000.0 : v;
}

// The text a date-axis plot value (seconds since 1970, no time zone) shows in `qt_format`.
QString date_text(double plot_seconds, const QString& qt_format);

}  // namespace orva::gui::charts
