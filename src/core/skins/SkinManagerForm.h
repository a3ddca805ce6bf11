#pragma once
// The skin manager's form: the list of installed packages of skins/ with their descriptions, its
// sort order, installing a package chosen by the user, removing one and making one current. The
// window (gui/skins) shows Rows and forwards its events here.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/text/Translate.h"

namespace agendix {

class MessageDialogView;

inline constexpr const char* kSkinNotValidText = TrNoop(
    "One or more of the selected files are not valid Agendix skins.\n\n"
    "They may be damaged Agendix skins,\nwhich cannot be used.");
inline constexpr const char* kCannotInstallSkinText =
    TrNoop("This skin cannot be installed.\nThe file is not an Agendix skin, or it is damaged.");
inline constexpr const char* kSkinExistsText =
    TrNoop("A skin with this name already exists.\nDo you want to replace it?");
inline constexpr const char* kLastSkinText =
    TrNoop("Agendix needs at least one skin.\nThe command cannot be carried out.");
inline constexpr const char* kRemoveSkinText =
    TrNoop("The selected skin will be\ndeleted. Do you want to continue?");
inline constexpr const char* kSkinNeedsNewerText =
    TrNoop("The selected skin needs\na later version of Agendix.\nIt cannot be used.");

// Sub-items of a row, after its caption (the skin name).
enum SkinSubItem {
    kSubAuthor = 0,
    kSubEMail = 1,
    kSubWebsite = 2,
    kSubLanguage = 3,
    kSubMinVersion = 4,
    kSubMaxVersion = 5,
    kSubSkinId = 6,   // not shown
    kSubFileName = 7  // within skins/, not shown
};

struct SkinRow {
    std::string Caption;
    std::array<std::string, 8> SubItems;
};

// Columns: "Skin name" (0, the caption) and one per shown sub-item.
struct SkinColumn {
    const char* Caption;
    int Width;
};
inline constexpr std::array<SkinColumn, 7> kSkinColumns{{{TrNoop("Skin name"), 100},
                                                         {TrNoop("Author"), 100},
                                                         {TrNoop("Email"), 80},
                                                         {TrNoop("Website"), 80},
                                                         {TrNoop("Lang."), 80},
                                                         {TrNoop("Min. ver."), 60},
                                                         {TrNoop("Max. ver."), 65}}};

// What the form asks of its window.
class SkinManagerView {
  public:
    virtual ~SkinManagerView() = default;
    // The file dialog: one "*.agx" file; false when cancelled.
    virtual bool ChooseSkinFile(std::string& path) = 0;
    // The rows, their order, the selection or the bold row changed.
    virtual void ListChanged() = 0;
    // Ends the modal showing.
    virtual void CloseWindow() = 0;
};

// True when the file is a non-empty archive that passes the deep integrity test. Opened for
// reading only: a file that is tested is never written to. Never throws.
bool PassesSkinPackageTest(const std::string& path);

// A file name that may be created in skins/: no folder part, not hidden (the list skips names
// beginning with "."), no control characters.
bool IsInstallableSkinName(const std::string& name);

class SkinManagerForm {
  public:
    static constexpr const char* kCaption = TrNoop(" Options ");
    static constexpr int kClientWidth = 588;
    static constexpr int kClientHeight = 307;

    // appDir ends in "/". activateSkin loads current/current.agx into the running program;
    // activeSkinId gives the SkinId of the active skin's description. dialog and view are not
    // owned.
    SkinManagerForm(std::string appDir, MessageDialogView& dialog,
                    std::function<void()> activateSkin, std::function<int32_t()> activeSkinId);

    void SetView(SkinManagerView* view) { view_ = view; }

    // Starts a showing: the result goes back to 0.
    void BeginShowing() { Result = 0; }
    void OnActivate() { FillSkinList(); }

    void FillSkinList();
    void OnColumnClick(int column);
    void Sort();
    // Negative, 0 or positive as row a sorts before, with or after row b.
    int CompareRows(const SkinRow& a, const SkinRow& b) const;
    // The row of the active skin is drawn bold.
    bool IsActiveRow(const SkinRow& row) const;

    void OnAddSkin();
    // The file dialog's open button: false (after the message) when the file is no sound package.
    bool AcceptSkinFile(const std::string& path);
    // Installs one file as "Add new skin" does after its dialog; a dropped package comes here too.
    void InstallSkin(const std::string& path);
    void OnRemoveSkin();
    void OnSetDefault();
    // Files dropped on the window: exactly one is installed.
    void DropFiles(const std::vector<std::string>& paths);

    std::vector<SkinRow> Rows;
    int Selected = -1;   // row index, -1 for none
    int SortColumn = 0;  // 0 the caption, n the column of sub-item n - 1
    bool Ascending = false;
    int Result = 0;  // -1 once a skin has been made current
    // Called when the "Recently deleted" window (opened from this one) brought an item back, so
    // that the program's views read the stores again.
    std::function<void()> AfterRestore;

  private:
    // Makes the package current: current/ emptied and refilled, the skin activated. False when
    // nothing changed.
    bool MakeCurrent(const std::string& fileName);
    void Changed();

    std::string appDir_;
    MessageDialogView& dialog_;
    std::function<void()> activateSkin_;
    std::function<int32_t()> activeSkinId_;
    SkinManagerView* view_ = nullptr;
};

}  // namespace agendix
