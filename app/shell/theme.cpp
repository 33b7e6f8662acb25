/*
 * Turns one table of semantic colours into the dashboard's palette and style sheet. The sheet's
 * rules select on two dynamic widget properties, "look" for buttons and "colourRole" for labels,
 * and the setters here write a property and then repolish the widget so that the rules are matched
 * again. The reader has a smaller theme of its own, set on its window instead of on the
 * application.
 */
#include "app/shell/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStringList>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace orva::gui::shell::theme {
namespace {

// `name` links widgets to the sheet: "success" is the colourRole value of a label and also forms
// the looks "solid-success" and "outline-success". Renaming a role therefore also changes the look
// texts that callers must pass to set_look().
struct RoleColour {
    orva::shell::ColourRole role;
    const char* name;  // as used in the style sheet
    const char* hex;
};

// The one definition of the semantic colours.
constexpr RoleColour kRoles[] = {
    {orva::shell::ColourRole::Default, "default", kText},
    {orva::shell::ColourRole::Primary, "primary", "#2e86de"},
    {orva::shell::ColourRole::Secondary, "secondary", kMuted},
    {orva::shell::ColourRole::Success, "success", "#2ecc71"},
    {orva::shell::ColourRole::Info, "info", "#5dade2"},
    {orva::shell::ColourRole::Warning, "warning", "#f39c12"},
    {orva::shell::ColourRole::Danger, "danger", "#e74c3c"},
};

// A role missing from the table falls back to the first entry, so Default must stay first.
const RoleColour& entry(orva::shell::ColourRole role) {
    for (const auto& r : kRoles)
        if (r.role == role) return r;
    return kRoles[0];
}

// Qt does not match property selectors again when a dynamic property changes on a widget already
// styled. Unpolishing and polishing makes the style do so, and update() schedules the repaint.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace

QColor colour(orva::shell::ColourRole role) {
    return QColor(entry(role).hex);
}

QString colour_name(orva::shell::ColourRole role) {
    return QString::fromLatin1(entry(role).hex);
}

// `look` must equal one of the selectors in dashboard_style_sheet(), such as "solid-danger" or
// "link". Any other text matches none of them and leaves the button with the plain QPushButton
// rules.
void set_look(QWidget* button, const QString& look) {
    button->setProperty("look", look);
    repolish(button);
}

void set_colour_role(QWidget* widget, orva::shell::ColourRole role) {
    const QString name = QString::fromLatin1(entry(role).name);
    // Skips the repolish when the role is unchanged. A widget that never had a role reads as an
    // empty text, which differs from "default", so its first call still sets the property.
    if (widget->property("colourRole").toString() == name) return;
    widget->setProperty("colourRole", name);
    repolish(widget);
}

// The reverse of set_colour_role(); a widget without the property, or with an unknown name in it,
// counts as Default.
orva::shell::ColourRole colour_role(const QWidget* widget) {
    const QString name = widget->property("colourRole").toString();
    for (const auto& r : kRoles)
        if (name == QLatin1String(r.name)) return r.role;
    return orva::shell::ColourRole::Default;
}

// Among rules of equal weight the later one wins, so the order of the blocks matters: general
// button rules first, then the looks, then the disabled state.
QString dashboard_style_sheet() {
    QString css;
    // Label texts by role.
    for (const auto& r : kRoles)
        css += QStringLiteral("QLabel[colourRole=\"%1\"] { color: %2; }\n")
                   .arg(QLatin1String(r.name), QLatin1String(r.hex));

    // Raised buttons, border width 2, in the primary colour unless a look says otherwise.
    css += QStringLiteral(
               "QPushButton { background-color: %1; color: white; border: 2px outset %1;"
               " border-radius: 4px; padding: 5px 12px; }\n"
               "QPushButton:hover { background-color: %2; }\n"
               "QPushButton:pressed { border-style: inset; }\n")
               .arg(colour_name(orva::shell::ColourRole::Primary),
                    QColor(colour(orva::shell::ColourRole::Primary)).lighter(115).name());
    for (const auto& r : kRoles) {
        // Default gets no button looks, so "solid-default" and "outline-default" do not exist in
        // the sheet.
        if (r.role == orva::shell::ColourRole::Default) continue;
        // lighter(115) raises the HSV brightness by 15 percent: for #2ecc71 it goes from 204 to
        // about 235.
        const QString hover = QColor(r.hex).lighter(115).name();
        css += QStringLiteral(
                   "QPushButton[look=\"solid-%1\"] { background-color: %2; border: 2px outset %2; color: "
                   "white; }\n"
                   "QPushButton[look=\"solid-%1\"]:hover { background-color: %3; }\n"
                   "QPushButton[look=\"outline-%1\"] { background-color: transparent; color: %2;"
                   " border: 2px solid %2; }\n"
                   "QPushButton[look=\"outline-%1\"]:hover { background-color: %2; color: white; }\n")
                   .arg(QLatin1String(r.name), QLatin1String(r.hex), hover);
    }
    // This look is not derived from a role, so it is written out here and needs its own entry in
    // the disabled list below. Hovering swaps in the sidebar colour as text on a light fill.
    css += QStringLiteral(
               "QPushButton[look=\"outline-light\"] { background-color: transparent; color: %1;"
               " border: 2px solid %1; }\n"
               "QPushButton[look=\"outline-light\"]:hover { background-color: %1; color: %2; }\n")
               .arg(QLatin1String(kText), QLatin1String(kSidebar));
    // Sidebar links: flat, light text on the sidebar colour.
    css += QStringLiteral(
               "QPushButton[look=\"link\"] { background-color: %1; color: #d6e4f0; border: none;"
               " padding: 6px 8px; }\n"
               "QPushButton[look=\"link\"]:hover { color: white; background-color: #22313f; }\n"
               "QPushButton[look=\"link\"]:disabled { color: #566573; background-color: %1; }\n")
               .arg(QLatin1String(kSidebar));

    // A disabled button looks disabled whatever its look: the look rules above carry an attribute
    // selector and would outrank a plain :disabled, so this rule names every look again.
    QStringList disabled_looks{QStringLiteral("QPushButton:disabled")};
    // Must skip the same role as the loop above, so that each look made there has its disabled
    // form. The link look is left out because its own :disabled rule keeps it flat.
    for (const auto& r : kRoles) {
        if (r.role == orva::shell::ColourRole::Default) continue;
        disabled_looks
            << QStringLiteral("QPushButton[look=\"solid-%1\"]:disabled").arg(QLatin1String(r.name))
            << QStringLiteral("QPushButton[look=\"outline-%1\"]:disabled").arg(QLatin1String(r.name));
    }
    disabled_looks << QStringLiteral("QPushButton[look=\"outline-light\"]:disabled");
    // The selectors become one comma-separated list of 14: the plain button, two looks for each of
    // six roles, and outline-light. The border keeps its width of 2px, so these buttons do not
    // change size when disabled.
    css += disabled_looks.join(QStringLiteral(", ")) +
           QStringLiteral(" { background-color: %1; border: 2px solid %1; color: %2; }\n")
               .arg(QLatin1String(kDisabledButton), QLatin1String(kDisabledButtonText));

    // Matches by object name: the frame must be named "sidebar" to get this colour, as a group box
    // must be named "card" for the card rules below.
    css += QStringLiteral("QFrame#sidebar { background-color: %1; }\n").arg(QLatin1String(kSidebar));
    // The top margin leaves room for the title, which is placed in the margin area. The #card
    // rules replace only the border and title colour; the rest comes from the general QGroupBox
    // rule.
    css += QStringLiteral(
               "QGroupBox { background-color: %1; border: 1px solid #46607a; border-radius: 6px;"
               " margin-top: 14px; padding: 10px; font-weight: bold; }\n"
               "QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 4px; color: %2; }\n"
               "QGroupBox#card { border: 2px solid %3; }\n"
               "QGroupBox#card::title { color: %3; }\n")
               .arg(QLatin1String(kCard), QLatin1String(kText), colour_name(orva::shell::ColourRole::Info));
    css += QStringLiteral(
               "QLineEdit { background-color: #ecf0f1; color: #2b3e50; border: 1px solid #8aa1b5;"
               " border-radius: 3px; padding: 2px 4px; }\n"
               "QLineEdit:focus { border: 1px solid %1; }\n")
               .arg(colour_name(orva::shell::ColourRole::Info));

    // A height of 0 for the add and sub lines removes the arrow buttons at both ends of the bar.
    css += QStringLiteral(
        "QScrollBar:vertical { background: #22313f; width: 12px; margin: 0; }\n"
        "QScrollBar::handle:vertical { background: #5b7288; min-height: 20px; border-radius: 5px; }\n"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n");
    return css;
}

void apply_dashboard_theme(QApplication& app) {
    QPalette p;
    const QColor window(kWindow), text(kText), base("#22313f");
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(kCard));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor("#4e5d6c"));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, colour(orva::shell::ColourRole::Primary));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(kSidebar));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(kMuted));
    p.setColor(QPalette::Link, colour(orva::shell::ColourRole::Info));
    // setColor() without a group sets all groups at once, so the disabled colours must come after
    // the general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#6c7a89"));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor("#6c7a89"));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#6c7a89"));
    // Fusion paints from the palette on every platform, whereas native styles may take colours
    // from the system theme and ignore parts of it.
    app.setStyle(QStringLiteral("Fusion"));
    app.setPalette(p);
    app.setStyleSheet(dashboard_style_sheet());
}

// Works on a copy, so the widget keeps its font until the caller sets the result. Family and other
// attributes are inherited from the widget; `points` must be above zero.
QFont font_of(const QWidget* w, int points, bool bold, bool italic) {
    QFont f = w->font();
    f.setPointSize(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Needs the application object, because the font database is queried. Without Consolas the
// system's fixed-width font is taken, and the style hint steers Qt to a monospaced substitute if
// the family cannot be matched.
QFont monospace_font(int point_size) {
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("Consolas"))) {
        font = QFont(QStringLiteral("Consolas"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(point_size);
    return font;
}

void apply_reader_theme(QWidget* window) {
    // Starts from the window's current palette, so roles not set below keep their colours.
    QPalette p = window->palette();
    const QColor bg(kReaderBackground), text("#e6e6e6");
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor("#242424"));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor("#2b2b2b"));
    p.setColor(QPalette::ButtonText, text);
    window->setPalette(p);
    window->setAutoFillBackground(true);
    // The object name in the selector limits the background to the widget called "reader_window";
    // a bare QWidget rule would also repaint the children.
    window->setStyleSheet(QStringLiteral("QWidget#reader_window { background-color: %1; }")
                              .arg(QLatin1String(kReaderBackground)));
}

}  // namespace orva::gui::shell::theme
