#pragma once
// Reading the urls the browser reports before a navigation.
#include <string>

namespace agendix {

// The url made readable: a file: url is percent-decoded; any other url is returned as it is.
std::string DecodeUrl(const std::string& url);
// The file-name part of a decoded url: for a local path or a file: url what follows the last "/";
// for anything else what follows the last backslash or colon.
std::string UrlFileName(const std::string& url);
// The local path that a decoded file: url or an absolute path names; empty for anything else
// (relative paths, other schemes, file urls naming another host).
std::string UrlLocalPath(const std::string& url);

}  // namespace agendix
