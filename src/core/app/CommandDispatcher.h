#pragma once
// The link commands of the pages: every navigation of the main window's browser comes here
// first; a command is carried out and its navigation cancelled, an ordinary page is let through.
#include <stdexcept>
#include <string>

#include "core/app/MainViews.h"
#include "core/app/PageController.h"
#include "core/app/Url.h"
#include "core/platform/Clock.h"
#include "core/platform/RegionalSettings.h"
#include "core/platform/Settings.h"
#include "core/platform/Shell.h"
#include "core/text/Translate.h"

namespace agendix {

// A link whose arguments cannot be read (a number that is not one, a day that does not exist).
class LinkError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Who started a navigation: the user (a click or a key on the page), or the page itself (its
// scripts, a refresh) or the program (loading its page file). A page's scripts may only change
// the view: every command that opens a window, changes data or reaches outside the program needs
// the user's own click.
enum class Initiator { User, Page };

struct CommandDispatcherParts {
    std::string appDir;  // ends in "/"
    PageController& pages;
    MessageDialogView& dialog;
    MessageBoxView& messageBox;
    Editors& editors;
    Shell& shell;
    Settings& settings;
    BrowserView& browser;
    const Clock& clock = DefaultClock();
    const RegionalSettings& regional = DefaultRegional();
};

class CommandDispatcher {
  public:
    explicit CommandDispatcher(CommandDispatcherParts parts);

    // The browser's before-navigate event, url as delivered (decoded here). Sets cancel for every
    // command and for every target but a file of the program folder; a target the user clicked
    // that the desktop handles (a web or e-mail address) goes to the desktop. Throws LinkError for
    // a link whose arguments cannot be read (cancel is set then) and lets PageError of a render
    // through; the main form turns both into a message.
    void FollowLink(const std::string& url, bool& cancel, Initiator initiator);

  private:
    // A file of the program folder (or the empty page): the browser may load it.
    bool IsProgramPage(const std::string& url) const;

    CommandDispatcherParts parts_;
};

// Texts of the dispatcher's questions and messages.
inline constexpr const char* kAskDeleteAllEvents = TrNoop("Delete all the events of this day?");
inline constexpr const char* kAskDeleteNotes = TrNoop("Delete the notes of this day?");
inline constexpr const char* kYes = TrNoop("Yes");
inline constexpr const char* kNo = TrNoop("No");

}  // namespace agendix
