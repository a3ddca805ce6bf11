#pragma once
// Text fields whose stored form has a size in bytes (a record's title, an event's description):
// what an edit may add so that the stored text stays within its size. The added part is cut
// between UTF-8 characters; what the field held before is never cut.
//
//   const std::string fit(FittingInsertion(head, pasted, tail, 40));
//   LimitedEdit edit = LimitEdit(before, after, 1000, StoredForm::Lines);
#include <cstddef>
#include <string>
#include <string_view>

namespace agendix {

enum class StoredForm {
    Plain,  // stored as it is
    Lines,  // a memo: every line stored followed by CR LF, the last one too
};

// The bytes text takes once stored.
std::size_t StoredBytes(std::string_view text, StoredForm form = StoredForm::Plain);

// The longest beginning of inserted, cut between characters, for which head + inserted + tail
// takes at most maxBytes once stored (empty when head and tail alone take more).
std::string_view FittingInsertion(std::string_view head, std::string_view inserted,
                                  std::string_view tail, std::size_t maxBytes,
                                  StoredForm form = StoredForm::Plain);

struct LimitedEdit {
    std::string text;   // what the field is to hold
    std::size_t caret;  // bytes before the caret: right after what was inserted and kept
    bool cut;           // part of what the edit inserted was left out
};

// An edit turned the text before into after; the text after it once what it inserted is cut to
// fit maxBytes. What the edit replaced is found as the part between the longest common
// beginning and end of the two texts.
LimitedEdit LimitEdit(std::string_view before, std::string_view after, std::size_t maxBytes,
                      StoredForm form = StoredForm::Plain);

}  // namespace agendix
