#pragma once
// A fresh program folder with an empty "rubrica" folder, and the address book file read and
// written directly through the archive, so a test sees exactly what the store left there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/addressbook/AddressBook.h"
#include "core/archive/Archive.h"

namespace agendix::testing {

// The first lines of a record; rest holds any further lines, each ended by CR LF.
inline std::string Record(const std::string& surname, const std::string& givenName,
                          const std::string& rest = "") {
    return "01_" + surname + "\r\n02_" + givenName + "\r\n" + rest;
}

class AddressBookFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/agendix-book-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        appDir_ = std::string(pattern) + "/";
        std::filesystem::create_directories(appDir_ + "rubrica");
    }
    void TearDown() override { std::filesystem::remove_all(appDir_); }

    std::string BookFile() const { return appDir_ + "rubrica/rubrica.agd"; }

    void Store(const std::vector<std::pair<std::string, std::string>>& entries) {
        Archive archive(BookFile());
        for (const auto& [name, text] : entries) archive.WriteEntryText(name, text);
    }
    std::vector<std::string> Entries() {
        Archive archive(BookFile());
        std::vector<std::string> names;
        archive.ListEntries(names);
        return names;
    }
    std::string Entry(const std::string& name) {
        Archive archive(BookFile());
        std::string text;
        archive.ReadEntryText(name, text, true);
        return text;
    }
    static std::vector<int32_t> Numbers(const AddressBook& book) {
        std::vector<int32_t> numbers;
        for (const ContactSummary& s : book.Contacts) numbers.push_back(s.Number);
        return numbers;
    }
    std::string appDir_;
};

}  // namespace agendix::testing
