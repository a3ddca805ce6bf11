#pragma once
// The platform's plain message box: before any skinned window exists, for the debug messages and
// for the program text of a start link.
#include <string>

#include "core/app/MainViews.h"

namespace agendix {

class PlainMessageBox final : public MessageBoxView {
  public:
    // hasDisplay false: the toolkit could not start, so the texts go to standard error.
    explicit PlainMessageBox(bool hasDisplay = true) : hasDisplay_(hasDisplay) {}

    // A modal box titled "Agendix" with one OK button.
    void ShowMessageBox(const std::string& text, MessageBoxIcon icon) override;

  private:
    bool hasDisplay_;
};

}  // namespace agendix
