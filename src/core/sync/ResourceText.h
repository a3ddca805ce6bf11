#pragma once
// The little the sync engine reads from a resource's text (iCalendar or vCard) without parsing
// it: its content lines unfolded, a line's property name, and the pieces of names it makes.
#include <cstdint>
#include <string>
#include <vector>

namespace agendix {

// Content lines with folding undone, line ends and empty lines dropped.
std::vector<std::string> UnfoldedContentLines(const std::string& text);
// The property name of a content line, in upper case ("SUMMARY" of "summary;LANGUAGE=it:...").
std::string ContentLineName(const std::string& line);
// 16 lower-case hex digits.
std::string Hex64Text(std::uint64_t value);
// A path segment with its %XX escapes undone.
std::string PercentDecodedSegment(const std::string& segment);

}  // namespace agendix
