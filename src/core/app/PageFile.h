#pragma once
// The file that holds the page shown in the browser, "current/TMP.htm" under the program folder.
#include <string>

namespace agendix {

// On this system every page replaces the page file whole. The kept form instead holds the file
// open for the whole run, rewrites it in place and removes it at the end.
inline constexpr bool IsNT = true;

class PageFile {
  public:
    // path: the page file; keepOpen: hold it open from Open() to the end (removed then).
    PageFile(std::string path, bool keepOpen);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // Kept form only: creates the file (truncating an old one) and keeps it open. False when it
    // cannot be created. The plain form has nothing to open and answers true.
    bool Open();
    // Replaces the file's content by text; a shorter page leaves no tail of the previous one.
    // False when the file could not be written.
    bool Write(const std::string& text);
    // Kept form: closes and removes the file. Done by the destructor as well.
    void Close();

    // The system's error number of the last Write that failed.
    int LastError() const { return lastError_; }
    const std::string& Path() const { return path_; }
    bool KeepsOpen() const { return keepOpen_; }

  private:
    bool WriteWhole(const std::string& text);

    std::string path_;
    bool keepOpen_;
    int fd_ = -1;
    int lastError_ = 0;
};

// The page file of a program folder (ending in "/").
std::string PageFilePath(const std::string& appDir);

}  // namespace agendix
