#pragma once
// Account passwords, kept out of the settings file and every log: in the desktop keyring (the
// Secret Service, through libsecret) where one runs, otherwise in <program folder>/sync/passwords,
// a file only its owner may read (mode 0600 in a 0700 folder). A password file found readable by
// others is made private again before use; one that is not a plain file of this user is refused.
//
// The file holds one line per account: "agendix-passwords 1" first, then
// account URL<TAB>user<TAB>password, with "\" written "\\", a tab "\t", a line feed "\n" and a
// carriage return "\r".

#include <optional>
#include <string>

namespace agendix {

struct PasswordKey {
    std::string accountUrl;
    std::string user;
};

enum class PasswordBackend {
    Automatic,      // the Secret Service when one answers, else the file
    SecretService,  // only the keyring
    File,           // only the file
};

class PasswordStore {
  public:
    PasswordStore(std::string programFolder, PasswordBackend backend = PasswordBackend::Automatic);

    // Which one Automatic chose (asks the session bus once).
    PasswordBackend InUse();

    bool Save(const PasswordKey& key, const std::string& password, std::string& error);
    // nullopt with an empty error when none is kept for the key.
    std::optional<std::string> Load(const PasswordKey& key, std::string& error);
    bool Remove(const PasswordKey& key, std::string& error);

    std::string FilePath() const;  // <program folder>/sync/passwords

  private:
    std::string folder_;
    PasswordBackend backend_;
    bool resolved_ = false;
};

// True when a Secret Service answers on the session bus.
bool SecretServiceAvailable();

}  // namespace agendix
