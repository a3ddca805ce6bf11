/*
 * Gives each skin test its own program folder under the system temp directory, removed with
 * everything in it when the object is destroyed. A reporter that keeps startup errors for
 * inspection sits alongside it.
 */
#pragma once
// A throw-away program folder for the skin tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/skins/SkinActivation.h"

namespace agendix::testing {

class TempProgramFolder {
  public:
    TempProgramFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "agendix-skins-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX with a unique suffix and creates the folder in
        // place, so the string then holds the real path.
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temp folder";
        root_ = pattern + "/";
    }
    ~TempProgramFolder() {
        std::error_code ec;
        // Errors are swallowed so that a failed cleanup cannot throw from the destructor.
        std::filesystem::remove_all(root_, ec);
    }
    // Copies are forbidden because two owners would both delete the same folder.
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    // The program folder, ending in "/".
    const std::string& Dir() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + relative; }

    void Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path path = Path(relative);
        std::filesystem::create_directories(path.parent_path());
        // Parent folders are made first, and bytes are written as given, with no newline
        // translation.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& relative) const {
        // A missing or unreadable file yields an empty string.
        std::ifstream in(Path(relative), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(Path(relative));
    }

  private:
    std::string root_;
};

class RecordingReporter : public StartupReporter {
  public:
    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

}  // namespace agendix::testing
