#pragma once
// Core's registry dialogs shown through the suite's prompts, owned by a tool window.

#include <QString>
#include <QWidget>

#include "registries/registry_dialogs.h"

namespace orva::registries_app {

class PromptDialogs : public registries::Dialogs {
public:
    explicit PromptDialogs(QWidget* parent) : m_parent(parent) {}
    void show(const registries::Message& message) override;
    bool ask(const registries::Message& question) override;

private:
    QWidget* m_parent;
};

// Opens one of the agency's pages (a setting) through the platform layer; a failure shows "Errore" /
// "Impossibile aprire il link:\n{error}".
void open_page(QWidget* parent, const QString& address);

}  // namespace orva::registries_app
