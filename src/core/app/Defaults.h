#pragma once
// The program's own implementations of the main window's interfaces that need no window: the
// page generators and skin operations of the core, and the editors while their windows are
// missing.
#include <string>

#include "core/agenda/DayStore.h"
#include "core/app/MainViews.h"
#include "core/pages/PageBuilders.h"
#include "core/platform/RegionalSettings.h"
#include "core/skins/SkinInfo.h"

namespace agendix {

class AddressBook;
class RepeatStore;

// The page generators of the pages unit, reading the given stores (not owned).
class ProgramPageGenerators final : public PageGenerators {
  public:
    ProgramPageGenerators(const RegionalSettings& regional, DayStore* dayStore,
                          AddressBook* addressBook, const RepeatStore* repeatStore = nullptr)
        : regional_(regional),
          dayStore_(dayStore),
          addressBook_(addressBook),
          repeatStore_(repeatStore) {}
    void BuildMonthPage(int month, int year, const LineList& monthTemplate, PageSize& size,
                        LineList& output) override;
    void BuildYearPage(int year, const LineList& yearTemplate, LineList& output,
                       PageSize& size) override;
    void BuildWeekPage(int week, int year, const LineList& weekTemplate, PageSize& size,
                       const LineList& birthdayTemplate, const LineList& eventTemplate,
                       LineList& output) override;
    void BuildDayPage(int day, int month, int year, PageSize& size,
                      const LineList& birthdayTemplate, const LineList& eventTemplate,
                      LineList& output, const LineList& dayTemplate) override;
    void BuildAddressPage(const LineList& addressTemplate, const LineList& letterTemplate,
                          const LineList& bodyTemplate, PageSize& size, LineList& output) override;
    int WeekNumber(DateTime date) override;
    std::vector<UnreadableArchive> TakeUnreadableFiles() override;

  private:
    PageSources Sources();

    const RegionalSettings& regional_;
    DayStore* dayStore_;
    AddressBook* addressBook_;
    const RepeatStore* repeatStore_;
    std::vector<UnreadableArchive> unreadable_;
};

// Skin provisioning and activation of the skins unit, for the program folder appDir.
class ProgramSkinSetup final : public SkinSetup {
  public:
    explicit ProgramSkinSetup(std::string appDir) : appDir_(std::move(appDir)) {}
    bool TestOemPackage() override;
    bool ProvisionFolders(std::string& fatalMessage) override;
    bool ActivateSkin(TemplateSet& templates) override;

    // The description of the skin activated last.
    const SkinInfo& ActiveSkinInfo() const { return info_; }

  private:
    std::string appDir_;
    SkinInfo info_;
};

}  // namespace agendix
