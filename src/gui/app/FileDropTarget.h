#pragma once
// Files dropped on the main window, handed on as paths: the program imports them.
#include <functional>
#include <string>
#include <vector>

#include <wx/dnd.h>

namespace agendix {

class FileDropTarget final : public wxFileDropTarget {
  public:
    explicit FileDropTarget(std::function<void(const std::vector<std::string>&)> dropped)
        : dropped_(std::move(dropped)) {}

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;

  private:
    std::function<void(const std::vector<std::string>&)> dropped_;
};

}  // namespace agendix
