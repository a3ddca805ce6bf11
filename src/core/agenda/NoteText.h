#pragma once
// Multi-line texts as the editors' memos hold them ("\n" between lines) and as records and day
// archives keep them (every line, the last one included, ended by CR LF).

#include <cstddef>
#include <string>
#include <string_view>

namespace agendix {

// Every line followed by CR LF; an empty memo gives an empty text.
std::string NoteToStoredText(std::string_view memo);

// The inverse of NoteToStoredText: CR LF become "\n" and the one line end after the last line
// goes.
std::string StoredTextToNote(std::string_view stored);

// The longest beginning of memo, cut between characters, whose stored text fits maxBytes.
std::string LimitNoteText(std::string_view memo, std::size_t maxBytes);

}  // namespace agendix
