#pragma once
// The deletions the user confirmed in the account window for the next sync of a collection held
// by the deletion guard. Kept apart from the sync state (<program folder>/sync/confirmed.agd, one
// entry per collection holding its address) so that a confirmation given while a sync runs is not
// overwritten by that run's state; the run that goes past the guard on it removes it.
#include <string>

namespace agendix {

class DeletionConfirmations {
  public:
    explicit DeletionConfirmations(const std::string& programFolder);

    bool Confirm(const std::string& collectionUrl, std::string& error) const;
    // False also when the file cannot be read: nothing is deleted on a guess.
    bool IsConfirmed(const std::string& collectionUrl) const;
    bool Clear(const std::string& collectionUrl, std::string& error) const;

  private:
    std::string path_;
};

}  // namespace agendix
