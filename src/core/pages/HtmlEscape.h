#pragma once
// User text as a page shows it. Titles, descriptions, names, numbers and notes go into pages
// whose scripts run: as markup they could run scripts of their own and navigate to any command.
#include <string>
#include <string_view>

namespace agendix::html {

// "&", "<", ">", '"' and "'" as entities, so the text is shown as typed inside an element and
// inside a quoted attribute alike.
std::string EscapeHtml(std::string_view text);

// Notes of a day: escaped as above (without a space after the entities: the page shows what
// the user typed), each CR LF a line break.
std::string EscapeNotes(std::string_view notes);

}  // namespace agendix::html
