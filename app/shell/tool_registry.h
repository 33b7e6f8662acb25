#pragma once
// Which tools this build has, and where each one sits in the dashboard's sidebar. A tool registers
// its class, its sidebar entry and its factory in one line of its own source file:
//
//     // curva_app.cpp, inside the tool's namespace
//     ORVA_REGISTER_TOOL(CurvaApp, {.section = shell::ToolSection::Analyses,
//                                   .position = 1,
//                                   .caption = "📈 Curve & TTD",
//                                   .title = "Curva Arruolamento",
//                                   .uses_universal_file = true})
//
// The dashboard builds its sidebar from these registrations alone (sidebar_tools): nothing else
// names a tool class or repeats its title. The executable links the app library whole, so these
// registrations are kept although nothing calls them by name. docs/adding-a-tool.md has the steps.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace orva::gui::shell {

// The sidebar's sections, in the order they are shown.
enum class ToolSection { Preparation, Analyses, Pharmacovigilance, Registries };
inline constexpr ToolSection kToolSections[] = {ToolSection::Preparation, ToolSection::Analyses,
                                                ToolSection::Pharmacovigilance, ToolSection::Registries};
// The section's heading as the sidebar shows it ("Analisi ORVA").
QString section_heading(ToolSection section);

// A tool's sidebar entry. Texts are UTF-8 and live as long as the program (literals or core's
// constants).
struct ToolDescription {
    ToolSection section;
    // Place within the section: smaller first (ties by class name). Registration order plays no
    // part, as the order of static initialisers across files is not fixed.
    int position;
    // The button's text, shown exactly ("📈 Curve & TTD").
    const char* caption;
    // The title the window opens with, also in the console line and the error box of the opening
    // ("Curva Arruolamento"); the tool may give its window another title afterwards.
    const char* title;
    // The tool refuses to open while no universal file is loaded, and receives its path (open_app.h).
    bool uses_universal_file;
};

// Builds the tool inside `host` and returns it (owned by `host`).
using ToolFactory = std::function<QObject*(QWidget* host)>;

// One tool as the sidebar shows it: its class, its entry, and whether its factory is there.
struct SidebarTool {
    QString app_class;
    ToolDescription description;
    bool built;
};

// Registers (or replaces) `app_class` with its sidebar entry and factory. Returns true, so it can
// initialise a static.
bool register_tool(const QString& app_class, const ToolDescription& description, ToolFactory factory);
// Replaces the factory of `app_class`, keeping its sidebar entry if it has one (tests put stand-ins
// in place of the real windows this way). An empty factory makes the tool count as not built.
bool register_tool(const QString& app_class, ToolFactory factory);
// Removes the factory of `app_class` (tests): the tool counts as not built, its sidebar entry stays
// and is shown disabled.
void unregister_tool(const QString& app_class);
// The factory of `app_class`, or an empty function when no such tool is built.
ToolFactory find_tool(const QString& app_class);
bool tool_registered(const QString& app_class);
QStringList registered_tools();
// Every tool with a sidebar entry, built or not, in sidebar order: by section (kToolSections),
// then by position, then by class name.
std::vector<SidebarTool> sidebar_tools();

}  // namespace orva::gui::shell

#define ORVA_TOOL_CONCAT2(a, b) a##b
#define ORVA_TOOL_CONCAT(a, b) ORVA_TOOL_CONCAT2(a, b)
// Registers `Class` (constructor taking the host QWidget*) under its own name, with the sidebar
// entry given as the braced ToolDescription that follows.
#define ORVA_REGISTER_TOOL(Class, ...)                                                                \
    namespace {                                                                                       \
    [[maybe_unused]] const bool ORVA_TOOL_CONCAT(orva_tool_registered_, Class) =                      \
        ::orva::gui::shell::register_tool(QStringLiteral(#Class),                                     \
                                          ::orva::gui::shell::ToolDescription __VA_ARGS__,            \
                                          [](QWidget* host) -> QObject* { return new Class(host); }); \
    }
