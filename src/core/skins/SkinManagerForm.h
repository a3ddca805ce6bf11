#pragma once
// The skin manager's form: the list of installed packages of skins/ with their descriptions, its
// sort order, installing a package chosen by the user, removing one and making one current. The
// window (gui/skins) shows Rows and forwards its events here.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace agendix {

class MessageDialogView;

inline constexpr const char* kSkinNotValidText =
    "Uno o pi\xC3\xB9 files selezionati non sono Agendix Skin validi.\n\n"
    "Potrebbero anche essere Skin Agendix danneggiati,\ne quindi inutilizzabili.";
inline constexpr const char* kCannotInstallSkinText =
    "Impossibile installare questo Skin.\nIl file o non \xC3\xA8 uno skin Agendix o \xC3\xA8 "
    "rovinato";
inline constexpr const char* kSkinExistsText =
    "Uno skin con questo nome \xC3\xA8 gi\xC3\xA0 esistente.\nLo vuoi sovrascrivere?";
inline constexpr const char* kLastSkinText =
    "Almeno uno skin deve essere presente in Agendix.\nImpossibile eseguire il comando.";
inline constexpr const char* kRemoveSkinText =
    "Se procederai lo skin selezionato verr\xC3\xA0 \ncancellato. Vuoi proseguire?";
inline constexpr const char* kSkinNeedsNewerText =
    "Per usare lo skin selezionato \xC3\xA8 necessario\nuna versione di Agendix successiva.\n "
    "Impossibile continuare.";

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
inline constexpr std::array<SkinColumn, 7> kSkinColumns{{{"Skin name", 100},
                                                         {"Author", 100},
                                                         {"E-mail", 80},
                                                         {"Website", 80},
                                                         {"Lang.", 80},
                                                         {"Min. vers.", 60},
                                                         {"Max. vers.", 65}}};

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
    static constexpr const char* kCaption = " Options ";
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
