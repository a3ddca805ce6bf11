/*
 * Drives the skin manager form against a temporary program folder, with a scripted file chooser
 * and a recording message dialog standing in for the user. Packages are real archives written into
 * skins/ or elsewhere. The form lists them, sorts them by column, installs chosen or dropped
 * files, removes them and makes one current. Each test checks the files left on disk, the dialog
 * texts and the rows. The form is built lazily on first use, so a test can first lay out files and
 * set the active id it will report.
 */
#include "core/skins/SkinManagerForm.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SkinTestSupport.h"
#include "core/archive/Archive.h"
#include "core/ui/MessageDialogForm.h"
#include "support/RecordingDialog.h"

namespace agendix {
namespace {

namespace fs = std::filesystem;
using testing::TempProgramFolder;

using testing::RecordingDialog;

// Answers the form's file chooser from a queue: a queued path is returned as chosen, while a
// queued nullopt or an empty queue acts as a cancel. Each call counts as one dialog shown.
class ScriptedWindow : public SkinManagerView {
  public:
    bool ChooseSkinFile(std::string& path) override {
        ++dialogsShown;
        if (choices.empty() || !choices.front()) {
            if (!choices.empty()) choices.pop_front();
            return false;
        }
        path = *choices.front();
        choices.pop_front();
        return true;
    }
    // Counting ListChanged and CloseWindow lets a test tell whether the form refreshed its list or
    // closed.
    void ListChanged() override { ++changes; }
    void CloseWindow() override { ++closed; }
    std::deque<std::optional<std::string>> choices;
    int dialogsShown = 0;
    int changes = 0;
    int closed = 0;
};

// Builds description text in the key format the parser reads. Every package shares the maximum
// version 150, the mail and the site, so rows differ only by id, name, author, minimum version and
// languages.
std::string Ini(int id, const std::string& name, const std::string& author,
                const std::string& minVersion = "100", const std::string& languages = "16,9") {
    return "000=" + std::to_string(id) + "\r\n001=" + name + "\r\n002=" + author +
           "\r\n003=" + minVersion +
           "\r\n004=150\r\n005=a@b.it\r\n006=www.b.it\r\n008=" + languages + "\r\n";
}

class SkinManagerFormTest : public ::testing::Test {
  protected:
    // A package with a description and one picture.
    void Package(const std::string& path, const std::string& ini,
                 const std::string& picture = "GIF89a") {
        // Parent folders are created first so a package can go under desktop/ or in/ before
        // anything else exists there. The day page wraps the picture bytes, so every package holds
        // three entries.
        fs::create_directories(fs::path(path).parent_path());
        Archive archive(path);
        archive.WriteEntryText("_skin.ini", ini);
        archive.WriteEntryText("logo.gif", picture);
        archive.WriteEntryText("day.htm", "<html>" + picture + "</html>");
    }
    void Installed(const std::string& file, const std::string& ini) {
        Package(home_.Path("skins/" + file), ini);
    }
    // Built on first call with the folder, the recording dialog, a callback that counts
    // activations and a getter that reads activeId_ at each call. Changing activeId_ later
    // therefore changes what the form sees as active.
    SkinManagerForm& Form() {
        if (!form_) {
            form_.emplace(
                home_.Dir(), dialog_, [this] { ++activations_; }, [this] { return activeId_; });
            form_->SetView(&window_);
        }
        return *form_;
    }
    std::vector<std::string> Captions() {
        std::vector<std::string> names;
        for (const SkinRow& row : Form().Rows) names.push_back(row.Caption);
        return names;
    }
    // Finds a row by its file-name column, or returns -1, because sorting moves rows around.
    int RowOf(const std::string& file) {
        for (std::size_t k = 0; k < Form().Rows.size(); ++k)
            if (Form().Rows[k].SubItems[kSubFileName] == file) return static_cast<int>(k);
        return -1;
    }

    TempProgramFolder home_;
    RecordingDialog dialog_;
    ScriptedWindow window_;
    int activations_ = 0;
    int32_t activeId_ = 0;
    std::optional<SkinManagerForm> form_;
};

TEST_F(SkinManagerFormTest, ListShowsTheDescriptionsByNameFromZToA) {
    Installed("default.agx", Ini(7, "Chiaro", "Anna"));
    Installed("notte.agx", Ini(9, "Notte", "Bruno", "101", "0"));
    Installed("zeta.agx", Ini(3, "Alba", "Carla", "100", "99,16"));
    Form().OnActivate();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Notte", "Chiaro", "Alba"}));
    const SkinRow& chiaro = Form().Rows[1];
    // Sub-items run author, mail, site, language text, minimum and maximum version with two
    // decimals, id and file name. The language column shows only the first code's name.
    EXPECT_EQ(chiaro.SubItems, (std::array<std::string, 8>{"Anna", "a@b.it", "www.b.it", "Italian",
                                                           "1.00", "1.50", "7", "default.agx"}));
    EXPECT_EQ(Form().Rows[0].SubItems[kSubLanguage], "All");
    EXPECT_EQ(Form().Rows[0].SubItems[kSubMinVersion], "1.01");
    EXPECT_EQ(Form().Rows[2].SubItems[kSubLanguage], "99");  // a code without a name

    // No row has id 0, so with the default active id no row is marked. Once activeId_ is set, the
    // row whose id equals it is marked.
    for (const SkinRow& row : Form().Rows) EXPECT_FALSE(Form().IsActiveRow(row));
    activeId_ = 7;
    EXPECT_TRUE(Form().IsActiveRow(Form().Rows[1]));
    EXPECT_FALSE(Form().IsActiveRow(Form().Rows[0]));
}

TEST_F(SkinManagerFormTest, ListingSkipsWhatIsNoPackageAndWritesToNothing) {
    Installed("default.agx", Ini(1, "Uno", "A"));
    Installed(".nascosto.agx", Ini(2, "Nascosto", "A"));
    home_.Write("skins/leggimi.txt", "not an archive at all, just some text");
    home_.Write("skins/vuoto.agx", "");
    fs::create_directories(home_.Path("skins/cartella.agx"));
    const std::string before = home_.Read("skins/default.agx");
    // Only regular, non-hidden files that open as archives become rows. The dotted package, the
    // text file, the empty file and the folder named like a package are all left out, and listing
    // writes nothing back.
    Form().FillSkinList();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Uno"}));
    EXPECT_EQ(home_.Read("skins/default.agx"), before);
    EXPECT_EQ(home_.Read("skins/leggimi.txt"), "not an archive at all, just some text");
}

TEST_F(SkinManagerFormTest, ColumnClicksSortDescendingThenAscendingAndTheFlagCarriesOver) {
    Installed("a.agx", Ini(1, "Uno", "Rossi", "100", "16"));
    Installed("b.agx", Ini(2, "Due", "Bianchi", "100", "9"));
    Installed("c.agx", Ini(3, "Tre", "Rossi", "100", "0"));
    Form().OnActivate();
    Form().OnColumnClick(1);  // Author, Z to A; equal authors by language, also reversed
    // Both Rossi rows come before Bianchi, and between them Uno's Italian comes before Tre's All,
    // since that order is reversed as well.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Uno", "Tre", "Due"}));
    Form().OnColumnClick(1);  // A to Z
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Due", "Tre", "Uno"}));
    Form().OnColumnClick(4);  // language, still ascending
    // Column 4 holds the language text, which sorts as All, English, Italian.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Tre", "Due", "Uno"}));
    Form().FillSkinList();  // back to the name, the flag kept
    // FillSkinList returns to column 0 but keeps the ascending direction set by the last click, so
    // names now run A to Z.
    EXPECT_EQ(Form().SortColumn, 0);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Due", "Tre", "Uno"}));
}

TEST_F(SkinManagerFormTest, SortKeepsTheSelectionOnItsRow) {
    Installed("a.agx", Ini(1, "Alfa", "Z"));
    Installed("b.agx", Ini(2, "Beta", "A"));
    Form().OnActivate();
    Form().Selected = RowOf("a.agx");
    Form().OnColumnClick(0);
    // Sorting moves the selection index along with its row instead of leaving it on the same
    // position.
    EXPECT_EQ(Form().Rows[Form().Selected].SubItems[kSubFileName], "a.agx");
    Form().OnColumnClick(0);
    Form().FillSkinList();  // every activation rebuilds the list
    // Even after the rows are rebuilt, the selection still points at the same package.
    ASSERT_GE(Form().Selected, 0);
    EXPECT_EQ(Form().Rows[Form().Selected].SubItems[kSubFileName], "a.agx");
}

TEST_F(SkinManagerFormTest, PackageTest) {
    const std::string good = home_.Path("in/good.agx");
    Package(good, Ini(1, "Buono", "A"));
    const std::string bytes = home_.Read("in/good.agx");
    std::string damaged = bytes;
    damaged[damaged.size() - 2] ^= 0x5A;  // inside the last entry's data
    home_.Write("in/damaged.agx", damaged);
    home_.Write("in/text.agx", "hello, this is no archive");
    home_.Write("in/empty.agx", "");
    // Only the intact archive passes. A flipped data byte, plain text, an empty file and a missing
    // path all fail, the missing path is not created, and the good file is not rewritten.
    EXPECT_TRUE(PassesSkinPackageTest(good));
    EXPECT_FALSE(PassesSkinPackageTest(home_.Path("in/damaged.agx")));
    EXPECT_FALSE(PassesSkinPackageTest(home_.Path("in/text.agx")));
    EXPECT_FALSE(PassesSkinPackageTest(home_.Path("in/empty.agx")));
    EXPECT_FALSE(PassesSkinPackageTest(home_.Path("in/missing.agx")));
    EXPECT_FALSE(home_.Exists("in/missing.agx"));
    EXPECT_EQ(home_.Read("in/good.agx"), bytes);  // tested without a stamp
}

TEST_F(SkinManagerFormTest, InstallingAChosenPackage) {
    Installed("default.agx", Ini(1, "Uno", "A"));
    Package(home_.Path("desktop/nuovo.agx"), Ini(2, "Nuovo", "B"));
    window_.choices = {home_.Path("desktop/nuovo.agx")};
    Form().OnAddSkin();
    // No dialog text means the package passed without any question, since the target name was
    // free.
    EXPECT_TRUE(dialog_.texts.empty());
    // The package is copied byte for byte under its own file name, and the rebuilt list shows Uno
    // before Nuovo, from Z to A.
    EXPECT_EQ(home_.Read("skins/nuovo.agx"), home_.Read("desktop/nuovo.agx"));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Uno", "Nuovo"}));
}

TEST_F(SkinManagerFormTest, TheDialogStaysOpenUntilASoundPackageOrCancel) {
    Installed("default.agx", Ini(1, "Uno", "A"));
    home_.Write("desktop/finto.agx", "no archive");
    window_.choices = {home_.Path("desktop/finto.agx"), std::nullopt};
    Form().OnAddSkin();
    // A failed package shows the message and reopens the chooser. Only the queued cancel ends the
    // loop, after two dialogs.
    EXPECT_EQ(window_.dialogsShown, 2);
    EXPECT_EQ(dialog_.texts, (std::vector<std::string>{
                                 "Uno o più files selezionati non sono Agendix Skin validi.\n\n"
                                 "Potrebbero anche essere Skin Agendix danneggiati,\n"
                                 "e quindi inutilizzabili."}));
    // The same text is spelled here with byte escapes, so the check also holds the exact UTF-8
    // bytes of the accented letter whatever the source file's encoding.
    EXPECT_EQ(dialog_.texts[0],
              "Uno o pi\xC3\xB9 files selezionati non sono Agendix Skin validi.\n\nPotrebbero "
              "anche essere Skin Agendix danneggiati,\ne quindi inutilizzabili.");
    EXPECT_FALSE(home_.Exists("skins/finto.agx"));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Uno"}));  // refreshed after a cancel
}

TEST_F(SkinManagerFormTest, AFileThatFailsTheTestAfterTheDialogIsNotInstalled) {
    // Dropped files skip the dialog and meet the second test alone.
    home_.Write("desktop/finto.agx", "no archive");
    // DropFiles with a single path installs it without opening the chooser, and its failure
    // message differs from the one shown inside the chooser loop.
    Form().DropFiles({home_.Path("desktop/finto.agx")});
    EXPECT_EQ(dialog_.texts,
              (std::vector<std::string>{"Impossibile installare questo Skin.\nIl file o non "
                                        "\xC3\xA8 uno skin Agendix o \xC3\xA8 rovinato"}));
    EXPECT_FALSE(home_.Exists("skins/finto.agx"));
}

TEST_F(SkinManagerFormTest, ASameNamedPackageIsReplacedOnlyOnYes) {
    Installed("tema.agx", Ini(1, "Vecchio", "A"));
    Package(home_.Path("desktop/tema.agx"), Ini(2, "Nuovo", "B"));
    const std::string old = home_.Read("skins/tema.agx");

    // kSecondButton is "No" for this question. On the second attempt no answer is queued, and the
    // overwrite goes ahead.
    dialog_.answers = {kSecondButton};
    window_.choices = {home_.Path("desktop/tema.agx")};
    Form().OnAddSkin();
    EXPECT_EQ(dialog_.texts.back(),
              "Uno skin con questo nome \xC3\xA8 gi\xC3\xA0 esistente.\nLo vuoi sovrascrivere?");
    EXPECT_EQ(dialog_.captions.back(), "Yes|No");
    EXPECT_EQ(home_.Read("skins/tema.agx"), old);
    EXPECT_EQ(window_.changes, 0);  // "No" ends at once, the list not even refreshed

    window_.choices = {home_.Path("desktop/tema.agx")};
    Form().OnAddSkin();
    EXPECT_EQ(home_.Read("skins/tema.agx"), home_.Read("desktop/tema.agx"));
    // After the overwrite the list shows the new description under the same file name.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Nuovo"}));
}

TEST_F(SkinManagerFormTest, InstallingNeverWritesOutsideTheSkinsFolder) {
    Installed("default.agx", Ini(1, "Uno", "A"));
    // A link in skins/ that leads elsewhere is replaced, not written through.
    home_.Write("elsewhere/precious.txt", "keep me");
    fs::create_symlink(home_.Path("elsewhere/precious.txt"), home_.Path("skins/tema.agx"));
    Package(home_.Path("desktop/tema.agx"), Ini(2, "Tema", "B"));
    Form().DropFiles({home_.Path("desktop/tema.agx")});
    EXPECT_EQ(home_.Read("elsewhere/precious.txt"), "keep me");
    // The link itself is gone, and a regular file holding the package stands in its place.
    EXPECT_FALSE(fs::is_symlink(home_.Path("skins/tema.agx")));
    EXPECT_EQ(home_.Read("skins/tema.agx"), home_.Read("desktop/tema.agx"));

    // Choosing an installed package installs it over itself intact.
    const std::string bytes = home_.Read("skins/default.agx");
    // Source and target are the same file here, so the install must not empty the target before
    // the source has been read.
    Form().DropFiles({home_.Path("skins/default.agx")});
    EXPECT_EQ(home_.Read("skins/default.agx"), bytes);

    // Names that are hidden, empty or hold a line break are refused, while spaces are allowed.
    EXPECT_FALSE(IsInstallableSkinName(".nascosto.agx"));
    EXPECT_FALSE(IsInstallableSkinName(""));
    EXPECT_FALSE(IsInstallableSkinName("a\nb.agx"));
    EXPECT_TRUE(IsInstallableSkinName("Il mio tema.agx"));
}

TEST_F(SkinManagerFormTest, DroppingTwoFilesDoesNothing) {
    Package(home_.Path("desktop/a.agx"), Ini(1, "A", "A"));
    Package(home_.Path("desktop/b.agx"), Ini(2, "B", "B"));
    // More than one dropped path is ignored outright, with no message and no copy.
    Form().DropFiles({home_.Path("desktop/a.agx"), home_.Path("desktop/b.agx")});
    EXPECT_FALSE(home_.Exists("skins/a.agx"));
    EXPECT_FALSE(home_.Exists("skins/b.agx"));
}

TEST_F(SkinManagerFormTest, RemovalAsksAndKeepsTheLastPackage) {
    Installed("default.agx", Ini(1, "Uno", "A"));
    Form().OnActivate();
    Form().Selected = 0;
    // With one package left, removal refuses with a message and deletes nothing.
    Form().OnRemoveSkin();
    EXPECT_EQ(dialog_.texts, (std::vector<std::string>{"Almeno uno skin deve essere presente in "
                                                       "Agendix.\nImpossibile eseguire il "
                                                       "comando."}));
    EXPECT_TRUE(home_.Exists("skins/default.agx"));

    Installed("due.agx", Ini(2, "Due", "B"));
    Form().FillSkinList();
    dialog_.texts.clear();
    Form().Selected = -1;
    Form().OnRemoveSkin();  // nothing selected
    EXPECT_TRUE(dialog_.texts.empty());

    Form().Selected = RowOf("due.agx");
    // kSecondButton is "Annulla" in the Ok|Annulla question, so the file stays.
    dialog_.answers = {kSecondButton};
    Form().OnRemoveSkin();
    EXPECT_EQ(dialog_.texts.back(),
              "Se procederai lo skin selezionato verr\xC3\xA0 \ncancellato. Vuoi proseguire?");
    EXPECT_EQ(dialog_.captions.back(), "Ok|Annulla");
    EXPECT_TRUE(home_.Exists("skins/due.agx"));

    Form().Selected = RowOf("due.agx");
    // With no answer queued the removal proceeds, and since due.agx was not the active skin, no
    // activation follows.
    Form().OnRemoveSkin();
    EXPECT_FALSE(home_.Exists("skins/due.agx"));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Uno"}));
    EXPECT_EQ(activations_, 0);
}

TEST_F(SkinManagerFormTest, MakingASkinCurrent) {
    Installed("nuovo.agx", Ini(5, "Nuovo", "A", "101"));
    Installed("tema.agx", Ini(6, "Tema", "A", "100"));
    home_.Write("current/current.agx", "old package");
    home_.Write("current/tl.bmp", "old bitmap");
    home_.Write("current/sub/old.gif", "old");
    home_.Write("current/LEGGIMI", "no dot");
    Form().OnActivate();

    Form().Selected = RowOf("nuovo.agx");  // needs 1.01
    Form().OnSetDefault();
    // A too-new minimum stops the change with a message before anything in current/ is touched,
    // and the form stays open with Result 0.
    EXPECT_EQ(dialog_.texts, (std::vector<std::string>{"Per usare lo skin selezionato \xC3\xA8 "
                                                       "necessario\nuna versione di Agendix "
                                                       "successiva.\n Impossibile continuare."}));
    EXPECT_EQ(home_.Read("current/current.agx"), "old package");
    EXPECT_EQ(Form().Result, 0);
    EXPECT_EQ(window_.closed, 0);

    Form().Selected = RowOf("tema.agx");
    Form().OnSetDefault();
    // The chosen package is copied as current/current.agx, and every other file under current/ is
    // deleted, including files in subfolders and files without an extension, while the folders
    // themselves stay.
    EXPECT_EQ(home_.Read("current/current.agx"), home_.Read("skins/tema.agx"));
    EXPECT_FALSE(home_.Exists("current/tl.bmp"));
    EXPECT_FALSE(home_.Exists("current/sub/old.gif"));
    EXPECT_FALSE(home_.Exists("current/LEGGIMI"));
    EXPECT_TRUE(fs::is_directory(home_.Path("current/sub")));
    // After the copy, the activation callback runs once, Result becomes -1 and the window is
    // closed.
    EXPECT_EQ(activations_, 1);
    EXPECT_EQ(Form().Result, -1);
    EXPECT_EQ(window_.closed, 1);
    // Nothing of the copy is left behind.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home_.Path("current")))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);

    // BeginShowing resets Result, so each showing of the form starts from 0.
    Form().BeginShowing();
    EXPECT_EQ(Form().Result, 0);
}

TEST_F(SkinManagerFormTest, RemovingTheCurrentSkinMakesAnotherOneCurrentFirst) {
    Installed("a.agx", Ini(1, "Zeta", "A"));          // first row, and the current skin
    Installed("b.agx", Ini(2, "Media", "A", "200"));  // needs a newer program
    Installed("c.agx", Ini(3, "Alfa", "A"));
    home_.Write("current/current.agx", home_.Read("skins/a.agx"));
    activeId_ = 1;
    Form().OnActivate();
    // a.agx is the active skin, id 1, and sits in the first row because Zeta sorts first from Z to
    // A.
    Form().Selected = RowOf("a.agx");
    Form().OnRemoveSkin();
    // Before deleting, the form makes another package current: Alfa's rather than Media's, whose
    // minimum is too new. The activation, Result and close then follow as for OnSetDefault.
    EXPECT_EQ(home_.Read("current/current.agx"), home_.Read("skins/c.agx"));
    EXPECT_EQ(activations_, 1);
    EXPECT_EQ(Form().Result, -1);
    EXPECT_EQ(window_.closed, 1);
    EXPECT_FALSE(home_.Exists("skins/a.agx"));
    // Only after that is a.agx deleted and the list rebuilt without it.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Media", "Alfa"}));
}

}  // namespace
}  // namespace agendix
