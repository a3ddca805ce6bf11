// The organiser's stores synced with each real server kind (Radicale, Xandikos) on loopback:
// events and contacts both ways with edits and deletions, and a contact photo that another
// client changes on the server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "ServerStoreSync.h"
#include "core/interchange/ContentLine.h"
#include "core/interchange/VCard.h"

namespace agendix::testing {
namespace {

std::string Unfolded(const std::string& text) {
    std::string out;
    LineReader reader(text);
    std::string line;
    while (reader.Next(line)) out += line + "\n";
    return out;
}

std::string Base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t k = 0;
    for (; k + 2 < bytes.size(); k += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[k]) << 16 |
                           static_cast<unsigned char>(bytes[k + 1]) << 8 |
                           static_cast<unsigned char>(bytes[k + 2]);
        for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
    }
    if (k < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[k]) << 16;
        if (k + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[k + 1]) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += k + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The bytes of the photo a card carries as a data: URI; empty when it has none.
std::string PhotoBytes(const ContactCard& card) {
    for (const std::string& line : card.extra) {
        if (!line.starts_with("PHOTO")) continue;
        const std::size_t comma = line.find(";base64,");
        if (comma == std::string::npos) return "(not base64: " + line.substr(0, 60) + ")";
        std::string bytes;
        unsigned value = 0;
        int bits = 0;
        for (const char c : line.substr(comma + 8)) {
            const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            const char* at = c == '\0' ? nullptr : std::strchr(digits, c);
            if (at == nullptr) continue;  // padding, escapes a server added
            value = value << 6 | static_cast<unsigned>(at - digits);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes += static_cast<char>((value >> bits) & 0xFF);
            }
        }
        return bytes;
    }
    return {};
}

// Runs a program to its end; its exit status, or -1.
int RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Another client, as a phone would be: reads the card with its own vCard library, gives it a
// new photo (3072 bytes: 255, 254, ... 0, 255, ...) and a new first number, and writes it back
// over the ETag it read.
const char* kOtherClient = R"(import base64, sys, urllib.request
import vobject
url, user, password = sys.argv[1:4]
auth = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
def call(method, body=None, headers={}):
    request = urllib.request.Request(url, data=body, method=method,
                                     headers={"Authorization": auth, **headers})
    return urllib.request.urlopen(request)
with call("GET") as answer:
    etag = answer.headers["ETag"]
    card = vobject.readOne(answer.read().decode())
card.photo.value = bytes(255 - k % 256 for k in range(3072))
card.tel.value = "+39 02 222"
with call("PUT", card.serialize().encode(),
          {"If-Match": etag, "Content-Type": "text/vcard; charset=utf-8"}) as answer:
    sys.exit(0 if answer.status in (200, 201, 204) else 1)
)";

TEST_P(ServerStoreSync, AContactPhotoGoesOutAsTheServerWritesItAndComesBackFromAnotherClient) {
    std::string mine;
    for (int k = 0; k < 1500; ++k) mine += static_cast<char>(k * 7 % 256);
    Import("anna.vcf",
           "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna@here\r\nFN:Anna Bianchi\r\n"
           "N:Bianchi;Anna;;;\r\nTEL;TYPE=cell:+39 06 111\r\n"
           "PHOTO;ENCODING=b;TYPE=JPEG:" +
               Base64(mine) + "\r\nEND:VCARD\r\n");
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "1 sent, 0 received, 0 deleted, 0 conflicts");

    // Neither server announces vCard 4.0: the card is 3.0 there, its photo inline binary.
    const std::string there = Bodies(book_, CollectionKind::AddressBook).at("anna@here");
    const std::string lines = Unfolded(there);
    EXPECT_TRUE(Has(lines, "VERSION:3.0")) << there;
    EXPECT_TRUE(Has(lines, "ENCODING=b")) << there;
    EXPECT_FALSE(Has(lines, "data:")) << there;
    const ContactParse parsed = ParseContacts(there);
    ASSERT_EQ(parsed.cards.size(), 1u);
    EXPECT_TRUE(PhotoBytes(parsed.cards[0]) == mine) << PhotoBytes(parsed.cards[0]).substr(0, 80);

    const std::string script = scratch_.Path() + "/other-client.py";
    std::ofstream(script) << kOtherClient;
    ASSERT_EQ(
        RunProgram({"/usr/bin/python3", script, CardUrl("anna@here"), "alice", "wonder land"}), 0);

    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 1 received, 0 deleted, 0 conflicts");
    const std::optional<ContactCard> card = LocalContact("anna@here");
    ASSERT_TRUE(card.has_value());
    ASSERT_EQ(card->phones.size(), 1u);
    EXPECT_EQ(card->phones[0].number, "+39 02 222");
    std::string theirs;
    for (int k = 0; k < 3072; ++k) theirs += static_cast<char>(255 - k % 256);
    EXPECT_TRUE(PhotoBytes(*card) == theirs) << PhotoBytes(*card).substr(0, 80);

    // Nothing changed since: nothing goes either way, and the photo stays.
    EXPECT_EQ(SyncOk(),
              "0 sent, 0 received, 0 deleted, 0 conflicts | "
              "0 sent, 0 received, 0 deleted, 0 conflicts");
    EXPECT_TRUE(PhotoBytes(*LocalContact("anna@here")) == theirs);
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerStoreSync,
                         ::testing::Values(ServerKind::Radicale, ServerKind::Xandikos),
                         ServerKindName);

}  // namespace
}  // namespace agendix::testing
