/*
 * Keeps one process-wide map from class name to an optional sidebar entry and a factory, either of
 * which may be absent. Registration fills the map, lookups by class name read the factory, and the
 * sidebar list is rebuilt from the map on each call. Nothing here locks the map, so calls must not
 * overlap across threads.
 */
#include "app/shell/tool_registry.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>

namespace orva::gui::shell {
namespace {

struct Registration {
    // Empty when only a factory was registered; such a tool can be found by name but is left out
    // of the sidebar list.
    std::optional<ToolDescription> description;
    ToolFactory factory;
};

// Function-local so that registrations from static initialisers in other files find it built.
std::map<QString, Registration>& tools() {
    static std::map<QString, Registration> map;
    return map;
}

// Position in kToolSections, which sets the sidebar order; a section not listed there would get
// the array's length and sort last.
int section_rank(ToolSection section) {
    return int(std::find(std::begin(kToolSections), std::end(kToolSections), section) -
               std::begin(kToolSections));
}

}  // namespace

QString section_heading(ToolSection section) {
    switch (section) {
        case ToolSection::Preparation:
            return QStringLiteral("Dati & Preparazione");
        case ToolSection::Analyses:
            return QStringLiteral("Analisi ORVA");
        case ToolSection::Pharmacovigilance:
            return QStringLiteral("Farmacovigilanza");
        case ToolSection::Registries:
            return QStringLiteral("Registri");
    }
    return {};
}

bool register_tool(const QString& app_class, const ToolDescription& description, ToolFactory factory) {
    tools()[app_class] = Registration{description, std::move(factory)};
    return true;
}

bool register_tool(const QString& app_class, ToolFactory factory) {
    // operator[] creates the entry when the class is unknown, leaving its description empty.
    tools()[app_class].factory = std::move(factory);
    return true;
}

void unregister_tool(const QString& app_class) {
    auto it = tools().find(app_class);
    if (it == tools().end()) return;
    // Without a description nothing would be left to keep, so the whole entry goes.
    if (it->second.description)
        it->second.factory = {};
    else
        tools().erase(it);
}

ToolFactory find_tool(const QString& app_class) {
    auto it = tools().find(app_class);
    return it == tools().end() ? ToolFactory{} : it->second.factory;
}

bool tool_registered(const QString& app_class) {
    // An empty function converts to false, so an entry that has lost its factory counts as not
    // registered.
    return bool(find_tool(app_class));
}

QStringList registered_tools() {
    QStringList out;
    for (const auto& [name, registration] : tools())
        if (registration.factory) out << name;
    return out;
}

std::vector<SidebarTool> sidebar_tools() {
    std::vector<SidebarTool> out;
    for (const auto& [name, registration] : tools())
        if (registration.description)
            out.push_back({name, *registration.description, bool(registration.factory)});
    // The map already orders by class name; a stable sort keeps that order among equal places.
    std::stable_sort(out.begin(), out.end(), [](const SidebarTool& a, const SidebarTool& b) {
        // Section decides before position: Preparation at position 5 gives (0, 5) and precedes
        // Analyses at position 1, (1, 1).
        return std::tuple(section_rank(a.description.section), a.description.position) <
               std::tuple(section_rank(b.description.section), b.description.position);
    });
    return out;
}

}  // namespace orva::gui::shell
