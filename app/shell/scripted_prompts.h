#pragma once
// Prompts for tests: answers are queued in advance, every prompt shown is recorded with its kind,
// title, text and owner. No dialog ever appears.
//
// Each question, input or file dialog takes the answer at the front of the queue. When the queue is
// empty, or its front answer is for another kind of prompt, the prompt is cancelled (No, nullopt,
// empty list) and the mismatch is recorded, so a test that expected another dialog fails clearly.

#include <QPointer>
#include <deque>
#include <functional>
#include <variant>

#include "app/shell/prompts.h"

namespace orva::gui::shell {

enum class PromptKind {
    Info,
    Warning,
    Error,
    Question,
    TextInput,
    IntInput,
    DoubleInput,
    DateInput,
    DateTextInput,
    OpenFile,
    OpenFiles,
    SaveFile,
    SecretInput
};

QString prompt_kind_name(PromptKind kind);

struct ShownPrompt {
    PromptKind kind;
    QString title;
    QString text;               // message, question or input label; empty for file dialogs
    QWidget* parent = nullptr;  // as passed (compare only; it may be gone)
    std::vector<FileFilter> filters;
    QString default_suffix;
    // The value a text or number input came pre-filled with, as text; nullopt when it showed none.
    std::optional<QString> initial;
};

class ScriptedPrompts : public Prompts {
public:
    // Queue answers, consumed in order.
    void answer_question(bool yes);
    void answer_text(std::optional<QString> text);
    void answer_int(std::optional<int> value);
    void answer_double(std::optional<double> value);
    void answer_date(std::optional<QDate> value);
    // The text the three-entry date dialog gives back ("05-03-2024"; empty: a part left out).
    void answer_date_text(std::optional<QString> text);
    void answer_open_file(std::optional<QString> path);
    void answer_open_files(QStringList paths);
    void answer_save_file(std::optional<QString> path);
    void answer_secret(std::optional<QString> text);

    const std::vector<ShownPrompt>& shown() const { return m_shown; }
    std::vector<ShownPrompt> shown_of(PromptKind kind) const;
    // Answers not consumed yet.
    std::size_t pending() const { return m_answers.size(); }
    // Prompts that found no answer of their kind, as "kind: title".
    const QStringList& mismatches() const { return m_mismatches; }
    void clear();

    // Called after a prompt is recorded and before it returns (a test may act "while it is shown").
    std::function<void(const ShownPrompt&)> on_shown;

    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial) override;
    std::optional<QString> secret_input(QWidget* parent, const QString& title, const QString& label) override;
    std::optional<int> int_input(QWidget* parent, const QString& title, const QString& label,
                                 std::optional<int> initial, int minimum, int maximum) override;
    std::optional<double> double_input(QWidget* parent, const QString& title, const QString& label,
                                       double initial, double minimum, double maximum, int decimals) override;
    std::optional<QDate> date_input(QWidget* parent, const QString& title, const QString& label,
                                    const QDate& initial) override;
    std::optional<QString> date_text_input(QWidget* parent, const QString& title,
                                           const QString& label) override;
    std::optional<QString> open_file(QWidget* parent, const QString& title,
                                     const std::vector<FileFilter>& filters, const QString& folder) override;
    QStringList open_files(QWidget* parent, const QString& title, const std::vector<FileFilter>& filters,
                           const QString& folder) override;
    std::optional<QString> save_file(QWidget* parent, const QString& title,
                                     const std::vector<FileFilter>& filters, const QString& default_suffix,
                                     const QString& initial_name) override;

private:
    using Value = std::variant<std::monostate, bool, QString, int, double, QDate, QStringList>;
    struct Answer {
        PromptKind kind;
        Value value;  // monostate: cancel
    };

    void record(ShownPrompt prompt);
    // The front answer when it is of `kind`; otherwise nullopt (recorded as a mismatch).
    std::optional<Value> take(PromptKind kind, const QString& title);

    std::deque<Answer> m_answers;
    std::vector<ShownPrompt> m_shown;
    QStringList m_mismatches;
};

}  // namespace orva::gui::shell
