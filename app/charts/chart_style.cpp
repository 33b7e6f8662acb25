/*
 * Translates the chart model's colours, line styles, font sizes and strftime-style date formats
 * into Qt objects, and writes plot times as text. The functions keep no state and can be called in
 * any order. Line pens are built from the colour and dash conversions; date texts use a format
 * that has already been through the date format conversion.
 */
#include "app/charts/chart_style.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace orva::gui::charts {

// The two alphas multiply before rounding: 0.8 with a series opacity of 0.5 gives 0.4, stored as
// 102 of 255. The clamp keeps the result in the range QColor accepts.
QColor qcolor(const orva::charts::Color& c, double extra_alpha) {
    const double a = std::clamp(c.alpha * extra_alpha, 0.0, 1.0);
    return QColor(c.r, c.g, c.b, static_cast<int>(std::lround(a * 255)));
}

Qt::PenStyle pen_style(orva::charts::LineDash dash) {
    switch (dash) {
        case orva::charts::LineDash::Solid:
            return Qt::SolidLine;
        case orva::charts::LineDash::Dash:
            return Qt::DashLine;
        case orva::charts::LineDash::Dot:
            return Qt::DotLine;
        case orva::charts::LineDash::DashDot:
            return Qt::DashDotLine;
    }
    return Qt::SolidLine;
}

QPen line_pen(const orva::charts::LineStyle& line, double px_per_pt, double extra_alpha) {
    QPen pen(qcolor(line.color, extra_alpha));
    // The half-pixel floor keeps thin model lines visible: 0.25 pt at 96 dpi would be only 0.33
    // px.
    pen.setWidthF(std::max(0.5, line.width * px_per_pt));
    pen.setStyle(pen_style(line.dash));
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QFont chart_font(double size_pt, bool bold) {
    QFont font;
    // A size of zero or less falls back to 10 pt, because Qt rejects such point sizes.
    font.setPointSizeF(size_pt > 0 ? size_pt : 10);
    font.setBold(bold);
    return font;
}

QString qt_date_format(std::string_view f) {
    QString out;
    QString literal;
    // Literal text is collected and quoted in one piece, so that Qt does not read its letters as
    // date fields. "%d/%m" becomes dd'/'MM, and an apostrophe inside the text is doubled.
    auto flush = [&] {
        if (literal.isEmpty()) return;
        QString quoted = literal;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        out += QLatin1Char('\'') + quoted + QLatin1Char('\'');
        literal.clear();
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '%' && i + 1 == f.size()) {
            literal += QLatin1Char('%');
            break;
        }
        if (f[i] != '%') {
            // Multi-byte UTF-8 sequences are gathered whole before conversion.
            std::size_t j = i;
            while (j < f.size() && f[j] != '%') ++j;
            literal += QString::fromUtf8(f.data() + i, static_cast<qsizetype>(j - i));
            i = j - 1;
            continue;
        }
        const char c = f[++i];
        const char* token = nullptr;
        switch (c) {
            case 'd':
                token = "dd";
                break;
            case 'j':
                token = "d";
                break;
            case 'm':
                token = "MM";
                break;
            case 'Y':
                token = "yyyy";
                break;
            case 'y':
                token = "yy";
                break;
            case 'H':
                token = "HH";
                break;
            case 'M':
                token = "mm";
                break;
            case 'S':
                token = "ss";
                break;
            case 'b':
                token = "MMM";
                break;
            case 'B':
                token = "MMMM";
                break;
            case 'a':
                token = "ddd";
                break;
            case 'A':
                token = "dddd";
                break;
            case '%':
                literal += QLatin1Char('%');
                continue;
            default:
                // An unknown conversion stays visible as text, percent sign included.
                literal += QLatin1Char('%');
                literal += QLatin1Char(c);
                continue;
        }
        flush();
        out += QLatin1String(token);
    }
    flush();
    return out;
}

// Non-finite values give an empty string, since they cannot be rounded to milliseconds. Reading in
// UTC keeps the day independent of the machine's time zone: 86400 shows 2 January 1970.
QString date_text(double plot_seconds, const QString& qt_format) {
    if (!std::isfinite(plot_seconds)) return {};
    const auto ms = static_cast<qint64>(std::llround(plot_seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(qt_format);
}

}  // namespace orva::gui::charts
