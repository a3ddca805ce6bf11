#pragma once
// A page's tooltip (a link's title) is the toolkit's, over the web view; it stays on the screen
// when a modal window opens under a pointer that no longer moves over the page, and the crossing
// events of the opening bring it back. While a modal window is open the hider refuses the view's
// tooltips, and as one opens it tells the page the pointer left it, which takes the tooltip away.
#include <functional>

#include <wx/modalhook.h>

namespace agendix {

// Tells the web view's widget (a GtkWidget) the pointer left it: the page drops its hover state
// and the tooltip goes.
void SendPointerLeave(void* widget);

class WebViewTooltipHider final : public wxModalDialogHook {
  public:
    // view gives the web view's widget (a GtkWidget), or nullptr while there is none.
    explicit WebViewTooltipHider(std::function<void*()> view);
    ~WebViewTooltipHider() override;
    WebViewTooltipHider(const WebViewTooltipHider&) = delete;
    WebViewTooltipHider& operator=(const WebViewTooltipHider&) = delete;

    // The toolkit asks the view for its tooltip (a C callback).
    static int QueryTooltip(void* widget, int x, int y, int keyboard, void* tooltip, void* self);

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

  private:
    void StopWatching();

    std::function<void*()> view_;
    void* watched_ = nullptr;  // the view's widget whose tooltip queries come here
    unsigned long handler_ = 0;
    int modal_ = 0;  // modal windows open
};

}  // namespace agendix
