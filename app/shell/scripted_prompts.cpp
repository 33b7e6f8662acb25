/*
 * Plays the part of the user for code that asks through Prompts. Each queued answer carries the
 * kind of prompt it is meant for, and an asking method first records what it was given, then takes
 * the front answer and unpacks it into its own return type. One queue serves all kinds, so answers
 * must be queued in the order the prompts will come. Messages that need no reply are recorded and
 * leave the queue alone.
 */
#include "app/shell/scripted_prompts.h"

namespace orva::gui::shell {

// The switch has no default label, so a compiler that checks enum switches can report a kind added
// without a name. The return after it gives an empty text for a value outside the enumeration.
QString prompt_kind_name(PromptKind kind) {
    switch (kind) {
        case PromptKind::Info:
            return QStringLiteral("info");
        case PromptKind::Warning:
            return QStringLiteral("warning");
        case PromptKind::Error:
            return QStringLiteral("error");
        case PromptKind::Question:
            return QStringLiteral("question");
        case PromptKind::TextInput:
            return QStringLiteral("text_input");
        case PromptKind::IntInput:
            return QStringLiteral("int_input");
        case PromptKind::DoubleInput:
            return QStringLiteral("double_input");
        case PromptKind::DateInput:
            return QStringLiteral("date_input");
        case PromptKind::DateTextInput:
            return QStringLiteral("date_text_input");
        case PromptKind::OpenFile:
            return QStringLiteral("open_file");
        case PromptKind::OpenFiles:
            return QStringLiteral("open_files");
        case PromptKind::SaveFile:
            return QStringLiteral("save_file");
        case PromptKind::SecretInput:
            return QStringLiteral("secret_input");
    }
    return {};
}

void ScriptedPrompts::answer_question(bool yes) {
    m_answers.push_back({PromptKind::Question, yes});
}

// A nullopt is queued as a default Value, which holds monostate: it uses up its turn in the queue
// and makes the prompt return nullopt, as a cancelled dialog would. An empty QString is a real
// answer and comes back as such.
void ScriptedPrompts::answer_text(std::optional<QString> text) {
    m_answers.push_back({PromptKind::TextInput, text ? Value(*text) : Value()});
}

// The value has the same type as in answer_text(); only the kind tag keeps it from being handed to
// text_input().
void ScriptedPrompts::answer_secret(std::optional<QString> text) {
    m_answers.push_back({PromptKind::SecretInput, text ? Value(*text) : Value()});
}

void ScriptedPrompts::answer_int(std::optional<int> value) {
    m_answers.push_back({PromptKind::IntInput, value ? Value(*value) : Value()});
}

void ScriptedPrompts::answer_double(std::optional<double> value) {
    m_answers.push_back({PromptKind::DoubleInput, value ? Value(*value) : Value()});
}

void ScriptedPrompts::answer_date(std::optional<QDate> value) {
    m_answers.push_back({PromptKind::DateInput, value ? Value(*value) : Value()});
}

void ScriptedPrompts::answer_date_text(std::optional<QString> text) {
    m_answers.push_back({PromptKind::DateTextInput, text ? Value(*text) : Value()});
}

void ScriptedPrompts::answer_open_file(std::optional<QString> path) {
    m_answers.push_back({PromptKind::OpenFile, path ? Value(*path) : Value()});
}

// There is no separate form for a cancel: an empty list stands for it, because open_files()
// returns an empty list in that case too.
void ScriptedPrompts::answer_open_files(QStringList paths) {
    m_answers.push_back({PromptKind::OpenFiles, Value(std::move(paths))});
}

void ScriptedPrompts::answer_save_file(std::optional<QString> path) {
    m_answers.push_back({PromptKind::SaveFile, path ? Value(*path) : Value()});
}

// Returns copies in the order shown, so the result stays valid when later prompts make m_shown
// grow or clear() empties it.
std::vector<ShownPrompt> ScriptedPrompts::shown_of(PromptKind kind) const {
    std::vector<ShownPrompt> out;
    for (const auto& p : m_shown)
        if (p.kind == kind) out.push_back(p);
    return out;
}

// Leaves on_shown in place; a handler that should not see later prompts has to be reset
// separately.
void ScriptedPrompts::clear() {
    m_answers.clear();
    m_shown.clear();
    m_mismatches.clear();
}

// The asking methods call this before take(), so an on_shown handler can still queue the answer to
// the very prompt it is told about. The reference it receives points into m_shown and may dangle
// once another prompt is recorded, so a handler that triggers one must copy what it needs first.
void ScriptedPrompts::record(ShownPrompt prompt) {
    m_shown.push_back(std::move(prompt));
    if (on_shown) on_shown(m_shown.back());
}

// A refused answer stays at the front. With an int answer of 5 queued, a text prompt titled "Nome"
// records "text_input: Nome" and gets nullopt; the 5 then waits for the next int prompt, and
// prompts of other kinds keep failing until it is taken.
std::optional<ScriptedPrompts::Value> ScriptedPrompts::take(PromptKind kind, const QString& title) {
    // The empty test must come first, since front() on an empty deque is undefined.
    if (m_answers.empty() || m_answers.front().kind != kind) {
        m_mismatches << QStringLiteral("%1: %2").arg(prompt_kind_name(kind), title);
        return std::nullopt;
    }
    // The value is moved out before pop_front() destroys the element that holds it.
    Value v = std::move(m_answers.front().value);
    m_answers.pop_front();
    return v;
}

void ScriptedPrompts::info(QWidget* parent, const QString& title, const QString& text) {
    record({PromptKind::Info, title, text, parent, {}, {}, {}});
}

void ScriptedPrompts::warning(QWidget* parent, const QString& title, const QString& text) {
    record({PromptKind::Warning, title, text, parent, {}, {}, {}});
}

void ScriptedPrompts::error(QWidget* parent, const QString& title, const QString& text) {
    record({PromptKind::Error, title, text, parent, {}, {}, {}});
}

bool ScriptedPrompts::question(QWidget* parent, const QString& title, const QString& text) {
    record({PromptKind::Question, title, text, parent, {}, {}, {}});
    auto v = take(PromptKind::Question, title);
    // A missing answer counts as No. The type test comes before std::get, which would throw on
    // another alternative.
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

std::optional<QString> ScriptedPrompts::text_input(QWidget* parent, const QString& title,
                                                   const QString& label, const QString& initial) {
    record({PromptKind::TextInput,
            title,
            label,
            parent,
            {},
            {},
            initial.isEmpty() ? std::nullopt : std::optional<QString>(initial)});
    auto v = take(PromptKind::TextInput, title);
    // Two cases end in nullopt here: no matching answer, and a queued cancel. Only the first
    // leaves an entry in mismatches().
    if (!v || !std::holds_alternative<QString>(*v)) return std::nullopt;
    return std::get<QString>(*v);
}

std::optional<QString> ScriptedPrompts::secret_input(QWidget* parent, const QString& title,
                                                     const QString& label) {
    record({PromptKind::SecretInput, title, label, parent, {}, {}, {}});
    auto v = take(PromptKind::SecretInput, title);
    if (!v || !std::holds_alternative<QString>(*v)) return std::nullopt;
    return std::get<QString>(*v);
}

// The limits are neither recorded nor applied: a queued 500 is returned as 500 even when the
// prompt allows 1 to 100.
std::optional<int> ScriptedPrompts::int_input(QWidget* parent, const QString& title, const QString& label,
                                              std::optional<int> initial, int, int) {
    record({PromptKind::IntInput,
            title,
            label,
            parent,
            {},
            {},
            initial ? std::optional<QString>(QString::number(*initial)) : std::nullopt});
    auto v = take(PromptKind::IntInput, title);
    if (!v || !std::holds_alternative<int>(*v)) return std::nullopt;
    return std::get<int>(*v);
}

std::optional<double> ScriptedPrompts::double_input(QWidget* parent, const QString& title,
                                                    const QString& label, double initial, double, double,
                                                    int) {
    // The default format of QString::number keeps six significant digits, so an initial value of
    // 1234.5678 is recorded as "1234.57".
    record({PromptKind::DoubleInput, title, label, parent, {}, {}, QString::number(initial)});
    auto v = take(PromptKind::DoubleInput, title);
    if (!v || !std::holds_alternative<double>(*v)) return std::nullopt;
    return std::get<double>(*v);
}

// The initial date is not recorded, so the entry's `initial` stays nullopt whatever the caller
// passed.
std::optional<QDate> ScriptedPrompts::date_input(QWidget* parent, const QString& title, const QString& label,
                                                 const QDate&) {
    record({PromptKind::DateInput, title, label, parent, {}, {}, {}});
    auto v = take(PromptKind::DateInput, title);
    if (!v || !std::holds_alternative<QDate>(*v)) return std::nullopt;
    return std::get<QDate>(*v);
}

std::optional<QString> ScriptedPrompts::date_text_input(QWidget* parent, const QString& title,
                                                        const QString& label) {
    record({PromptKind::DateTextInput, title, label, parent, {}, {}, {}});
    auto v = take(PromptKind::DateTextInput, title);
    if (!v || !std::holds_alternative<QString>(*v)) return std::nullopt;
    return std::get<QString>(*v);
}

// The queued path is returned as it stands, without a check against the filters or the disk.
std::optional<QString> ScriptedPrompts::open_file(QWidget* parent, const QString& title,
                                                  const std::vector<FileFilter>& filters, const QString&) {
    record({PromptKind::OpenFile, title, {}, parent, filters, {}, {}});
    auto v = take(PromptKind::OpenFile, title);
    if (!v || !std::holds_alternative<QString>(*v)) return std::nullopt;
    return std::get<QString>(*v);
}

// A mismatch, a cancel and an empty selection look the same to the caller; mismatches() tells the
// first one apart.
QStringList ScriptedPrompts::open_files(QWidget* parent, const QString& title,
                                        const std::vector<FileFilter>& filters, const QString&) {
    record({PromptKind::OpenFiles, title, {}, parent, filters, {}, {}});
    auto v = take(PromptKind::OpenFiles, title);
    if (!v || !std::holds_alternative<QStringList>(*v)) return {};
    return std::get<QStringList>(*v);
}

// The suffix is recorded but not appended: a queued "report" comes back as "report" even with the
// suffix "csv".
std::optional<QString> ScriptedPrompts::save_file(QWidget* parent, const QString& title,
                                                  const std::vector<FileFilter>& filters,
                                                  const QString& default_suffix, const QString&) {
    record({PromptKind::SaveFile, title, {}, parent, filters, default_suffix, {}});
    auto v = take(PromptKind::SaveFile, title);
    if (!v || !std::holds_alternative<QString>(*v)) return std::nullopt;
    return std::get<QString>(*v);
}

}  // namespace orva::gui::shell
