#pragma once
// The notes of a day: the text entry "notes.dat" of its day archive. The note editor reads and
// stores them through these; a day archive left with neither notes nor events is removed.

#include <string>

namespace agendix {

// The notes of the day archive at path; empty when there is no file or no notes.
std::string ReadDayNotes(const std::string& path);

// Stores text as the day's notes, creating the archive (and its folder) when needed. An empty
// text removes the notes instead, and the file when it holds no events either.
void WriteDayNotes(const std::string& path, const std::string& text);

// Removes the day's notes; true when there were notes to remove. The file goes when it holds no
// events, whether or not it had notes. A missing file gives false and stays missing.
bool RemoveDayNotes(const std::string& path);

}  // namespace agendix
