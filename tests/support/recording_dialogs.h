#pragma once
// A tool core's dialogs as a test sees them: every box and question recorded in order; questions
// take the queued answers (yes when none is left).

#include <string>
#include <vector>

#include "core/common/user_message.h"

namespace orva::test {

class RecordingDialogs : public common::UserDialogs {
public:
    std::vector<common::UserMessage> shown;
    std::vector<bool> answers;

    void show(const common::UserMessage& m) override { shown.push_back(m); }
    bool ask(const common::UserMessage& m) override {
        shown.push_back(m);
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& m : shown) out.push_back(m.title);
        return out;
    }
};

}  // namespace orva::test
