/*
 * Keeps one map from class name to factory for the whole process, filled through register_tool and
 * read by the lookups, which never add an entry.
 */
#include "shell/tool_registry.h"

#include <map>

namespace orva::shell {
namespace {
// Function-local so that registrations from static initialisers in other files find it built.
std::map<QString, ToolFactory>& tools() {
    static std::map<QString, ToolFactory> map;
    return map;
}
}  // namespace

bool register_tool(const QString& app_class, ToolFactory factory) {
    tools()[app_class] = std::move(factory);
    return true;
}

void unregister_tool(const QString& app_class) { tools().erase(app_class); }

// Returns a copy, which outlives a later unregister_tool. Test it before use: calling an empty
// std::function throws.
ToolFactory find_tool(const QString& app_class) {
    auto it = tools().find(app_class);
    return it == tools().end() ? ToolFactory{} : it->second;
}

bool tool_registered(const QString& app_class) { return tools().count(app_class) != 0; }

QStringList registered_tools() {
    QStringList out;
    for (const auto& [name, factory] : tools()) out << name;
    return out;
}

}  // namespace orva::shell
