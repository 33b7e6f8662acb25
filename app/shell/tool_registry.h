#pragma once
// Which tool classes this build has. A tool registers its class name and factory from its own
// source file:
//
//     // curva_app.cpp, inside the tool's namespace
//     ORVA_REGISTER_TOOL(CurvaApp)
//
// and the dashboard's sidebar enables the button naming that class (the buttons of tools not
// built are shown disabled). The executable links the app library whole, so these registrations
// are kept although nothing calls them by name.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace orva::shell {

// Builds the tool inside `host` and returns it (owned by `host`).
using ToolFactory = std::function<QObject*(QWidget* host)>;

// Registers (or replaces) the factory of `app_class`. Returns true, so it can initialise a static.
bool register_tool(const QString& app_class, ToolFactory factory);
// Removes a registration (tests).
void unregister_tool(const QString& app_class);
// The factory of `app_class`, or an empty function when no such tool is built.
ToolFactory find_tool(const QString& app_class);
bool tool_registered(const QString& app_class);
QStringList registered_tools();

}  // namespace orva::shell

#define ORVA_TOOL_CONCAT2(a, b) a##b
#define ORVA_TOOL_CONCAT(a, b) ORVA_TOOL_CONCAT2(a, b)
// Registers `Class` (constructor taking the host QWidget*) under its own name.
#define ORVA_REGISTER_TOOL(Class)                                                                   \
    namespace {                                                                                     \
    [[maybe_unused]] const bool ORVA_TOOL_CONCAT(orva_tool_registered_, Class) =                    \
        ::orva::shell::register_tool(QStringLiteral(#Class), [](QWidget* host) -> QObject* {       \
            return new Class(host);                                                                 \
        });                                                                                         \
    }
