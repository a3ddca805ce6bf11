/*
 * Adapts the calls of ProgramPageGenerators to the free page builders, reordering their arguments
 * and adding the program's data. Month and year pages get only the regional settings. Week, day
 * and address pages also get a PageSources bundle holding the address of unreadable_, which the
 * builders receive and can fill until TakeUnreadableFiles empties it.
 */
#include "core/app/Defaults.h"
#include "core/pages/PageBuilders.h"

#include <utility>

namespace agendix {

void ProgramPageGenerators::BuildMonthPage(int month, int year, const LineList& monthTemplate,
                                           PageSize& size, LineList& output) {
    agendix::BuildMonthPage(month, year, monthTemplate, output, size, regional_);
}

void ProgramPageGenerators::BuildYearPage(int year, const LineList& yearTemplate, LineList& output,
                                          PageSize& size) {
    agendix::BuildYearPage(year, yearTemplate, output, size, regional_);
}

// The builder takes the event template before the birthday one, the reverse of this method's
// order.
void ProgramPageGenerators::BuildWeekPage(int week, int year, const LineList& weekTemplate,
                                          PageSize& size, const LineList& birthdayTemplate,
                                          const LineList& eventTemplate, LineList& output) {
    agendix::BuildWeekPage(week, year, weekTemplate, eventTemplate, birthdayTemplate, output, size,
                           Sources());
}

void ProgramPageGenerators::BuildDayPage(int day, int month, int year, PageSize& size,
                                         const LineList& birthdayTemplate,
                                         const LineList& eventTemplate, LineList& output,
                                         const LineList& dayTemplate) {
    // dayTemplate, last here, is the builder's first template.
    agendix::BuildDayPage(day, month, year, dayTemplate, eventTemplate, birthdayTemplate, output,
                          size, Sources());
}

void ProgramPageGenerators::BuildAddressPage(const LineList& addressTemplate,
                                             const LineList& letterTemplate,
                                             const LineList& bodyTemplate, PageSize& size,
                                             LineList& output) {
    agendix::BuildAddressPage(addressTemplate, letterTemplate, bodyTemplate, output, size,
                              Sources());
}

PageSources ProgramPageGenerators::Sources() {
    // Every bundle points to the same unreadable_ list, so its entries collect across pages until
    // they are taken.
    return PageSources{regional_, dayStore_, addressBook_, &unreadable_, repeatStore_};
}

std::vector<UnreadableArchive> ProgramPageGenerators::TakeUnreadableFiles() {
    // Returns the collected list and leaves an empty one in its place, so each entry is handed out
    // once.
    return std::exchange(unreadable_, {});
}

int ProgramPageGenerators::WeekNumber(DateTime date) {
    return agendix::WeekNumber(date);
}

}  // namespace agendix
