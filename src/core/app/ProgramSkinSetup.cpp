#include "core/app/Defaults.h"
#include "core/skins/SkinActivation.h"

namespace agendix {
namespace {

// Keeps the message of a fatal provisioning condition for the caller to show.
class KeptMessage final : public StartupReporter {
  public:
    void ShowError(const std::string& text) override { message = text; }
    std::string message;
};

}  // namespace

bool ProgramSkinSetup::TestOemPackage() {
    return agendix::TestOemPackage(appDir_);
}

bool ProgramSkinSetup::ProvisionFolders(std::string& fatalMessage) {
    KeptMessage kept;
    const bool done = agendix::ProvisionFolders(appDir_, kept);
    if (!done) fatalMessage = kept.message;
    return done;
}

bool ProgramSkinSetup::ActivateSkin(TemplateSet& templates) {
    return agendix::ActivateSkin(appDir_, templates, info_);
}

}  // namespace agendix
