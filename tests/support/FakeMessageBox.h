#pragma once
// The plain message box as a test sees it: each box is logged as "box <error|info|plain> <text>".
#include <string>
#include <vector>

#include "core/app/MainViews.h"

namespace agendix::testing {

class FakeMessageBox : public MessageBoxView {
  public:
    explicit FakeMessageBox(std::vector<std::string>& log) : log_(log) {}  // not owned
    void ShowMessageBox(const std::string& text, MessageBoxIcon icon) override {
        const char* kind = icon == MessageBoxIcon::Error         ? "error"
                           : icon == MessageBoxIcon::Information ? "info"
                                                                 : "plain";
        log_.push_back(std::string("box ") + kind + " " + text);
    }

  private:
    std::vector<std::string>& log_;
};

}  // namespace agendix::testing
