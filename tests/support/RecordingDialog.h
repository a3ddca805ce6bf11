#pragma once
// The skinned message dialog as a test sees it: every showing is recorded (text and captions) and
// answered from a script, in turn, then with a fixed answer.
//
//   RecordingDialog dialog;                  // answers the first button
//   dialog.answers = {kSecondButton};     // the next showing is answered "No"
//   ... EXPECT_EQ(dialog.texts, (std::vector<std::string>{"Lo vuoi sovrascrivere?"}));
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/ui/MessageDialogForm.h"

namespace agendix::testing {

class RecordingDialog : public MessageDialogView {
  public:
    RecordingDialog() = default;
    // Each showing is also added to log as "ask <text>|<first>|<second>" (not owned).
    explicit RecordingDialog(std::vector<std::string>& log, int unscripted = kFirstButton)
        : unscriptedAnswer(unscripted), log_(&log) {}

    int AskQuestion(const Question& question) override {
        questions.push_back(question);
        return Ask(question.text, question.first, question.second);
    }

    int Ask(const std::string& text, const std::string& first, const std::string& second) override {
        texts.push_back(text);
        captions.push_back(first + "|" + second);
        if (log_) log_->push_back("ask " + text + "|" + first + "|" + second);
        if (onShow) onShow();
        if (answers.empty()) return unscriptedAnswer;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Each showing as "<text>|<first>|<second>".
    std::vector<std::string> Showings() const {
        std::vector<std::string> showings;
        for (std::size_t k = 0; k < texts.size(); ++k)
            showings.push_back(texts[k] + "|" + captions[k]);
        return showings;
    }

    std::deque<int> answers;              // taken in turn
    int unscriptedAnswer = kFirstButton;  // once the script has run out
    std::function<void()> onShow;         // runs at each showing, before the answer
    std::vector<std::string> texts;
    std::vector<std::string> captions;  // "<first>|<second>", as the caller gave them
    std::vector<Question> questions;    // the showings asked as questions, whole

  private:
    std::vector<std::string>* log_ = nullptr;
};

}  // namespace agendix::testing
