#pragma once
// The credits window's form: the version and system lines it shows on every activation, and the
// hidden word that swaps its picture and caption. The window (gui) mirrors Caption, LogoCentred,
// DogVisible and the labels after each handler.
#include <string>
#include <string_view>

#include "core/text/Translate.h"

namespace agendix {

inline constexpr const char* kCreditsCaption = TrNoop(" Credits ");
inline constexpr const char* kHiddenCaption = TrNoop(" Our dog Tobby ");
inline constexpr const char* kHiddenWord = "tobby";
inline constexpr const char* kSupportLinkText = TrNoop("Go to the support website");
#ifdef AGENDIX_SUPPORT_URL
inline constexpr const char* kSupportSite = AGENDIX_SUPPORT_URL;
#else
inline constexpr const char* kSupportSite = "https://agendix.example.org/support";
#endif

// What the version resource holds on Windows; compiled in here.
struct ProgramVersionInfo {
    std::string FileVersion;     // a.b.c.d, or fewer numbers
    std::string LegalCopyright;  // one line
};
ProgramVersionInfo BuiltProgramVersion();

// "2.1.3.40" gives "2.13 Build 40": the second dot goes, the third becomes " Build "; a version
// with fewer dots gets only the changes that apply.
std::string FormatFileVersion(std::string_view fileVersion);
// "Version:" directly followed by the formatted file version.
std::string VersionLine(std::string_view fileVersion);

// The running system, as uname() and /etc/os-release describe it.
struct SystemInfo {
    std::string Name;          // uname's system name, "Linux"
    std::string Release;       // uname's release, "6.1.0-13-amd64"
    std::string Distribution;  // PRETTY_NAME of os-release, "Debian GNU/Linux 12 (bookworm)"
};
SystemInfo ReadSystemInfo(const std::string& osReleasePath = "/etc/os-release");
// The PRETTY_NAME value of an os-release text (its quotes and escapes removed), else NAME, else
// empty.
std::string OsReleasePrettyName(std::string_view osRelease);

// "Linux System 6.1 Build: 0-13-amd64": the name, the release's first two numbers and the rest.
std::string SystemLine(const SystemInfo& system);
// "Distribution installed: " followed by the distribution, or "None" when it is blank.
std::string DistributionLine(const SystemInfo& system);

class CreditsForm {
  public:
    CreditsForm(ProgramVersionInfo version, SystemInfo system);

    // Every time the window becomes active: labels filled, logo centred, second picture hidden,
    // caption " Credits ".
    void OnActivate();
    // Every character typed while the window is active, whichever control has the focus.
    void OnKeyPress(char key);

    const std::string& Caption() const { return caption_; }
    bool LogoCentred() const { return logoCentred_; }
    bool DogVisible() const { return dogVisible_; }
    const std::string& CopyrightLine() const { return version_.LegalCopyright; }
    const std::string& VersionText() const { return versionText_; }
    const std::string& SystemText() const { return systemText_; }
    const std::string& DistributionText() const { return distributionText_; }

  private:
    ProgramVersionInfo version_;
    SystemInfo system_;
    std::string caption_ = Tr(kCreditsCaption);
    bool logoCentred_ = true;
    bool dogVisible_ = false;
    std::string versionText_, systemText_, distributionText_;
    std::string buffer_;  // the hidden word typed so far; kept across openings
};

// The credits text, lines separated by "\n".
extern const char* const kCreditsText;

}  // namespace agendix
