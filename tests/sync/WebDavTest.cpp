// Multistatus answers as servers write them: any prefixes, a default namespace, CDATA, and
// properties a server does not have.
#include <gtest/gtest.h>

#include "core/sync/WebDav.h"

namespace agendix::testing {
namespace {

// Each answer uses different prefixes, a default namespace, CDATA or extra whitespace, and all
// must produce the same result, with names written as {namespace}local.
TEST(MultiStatusReading, NamesAreMatchedByNamespaceNotPrefix) {
    // The same answer in three servers' styles.
    const char* answers[] = {
        R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:cal="urn:ietf:params:xml:ns:caldav" xmlns:cs="http://calendarserver.org/ns/">
  <d:response><d:href>/dav/cal/</d:href><d:propstat><d:prop>
    <d:resourcetype><d:collection/><cal:calendar/></d:resourcetype>
    <d:displayname> Home &amp; work </d:displayname><cs:getctag>"c1"</cs:getctag>
    <cal:supported-calendar-component-set><cal:comp name="VEVENT"/><cal:comp name="VTODO"/></cal:supported-calendar-component-set>
  </d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>
  <d:propstat><d:prop><d:sync-token/></d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response>
</d:multistatus>)",
        R"(<multistatus xmlns="DAV:"><response><href>/dav/cal/</href><propstat><prop>
    <resourcetype><collection/><C:calendar xmlns:C="urn:ietf:params:xml:ns:caldav"/></resourcetype>
    <displayname><![CDATA[ Home & work ]]></displayname><getctag xmlns="http://calendarserver.org/ns/">"c1"</getctag>
    <supported-calendar-component-set xmlns="urn:ietf:params:xml:ns:caldav"><comp name="VEVENT"/><comp name="VTODO"/></supported-calendar-component-set>
  </prop><status>HTTP/1.1 200 OK</status></propstat>
  <propstat><prop><sync-token/></prop><status>HTTP/1.1 404 Not Found</status></propstat></response></multistatus>)",
        R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>
  /dav/cal/
</D:href><D:propstat><D:prop><D:resourcetype><D:collection/><x:calendar xmlns:x="urn:ietf:params:xml:ns:caldav"/></D:resourcetype><D:displayname> Home &amp; work </D:displayname><A:getctag xmlns:A="http://calendarserver.org/ns/">"c1"</A:getctag><x:supported-calendar-component-set xmlns:x="urn:ietf:params:xml:ns:caldav"><x:comp name="VEVENT"/><x:comp name="VTODO"/></x:supported-calendar-component-set></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop><D:sync-token/></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response></D:multistatus>)",
    };
    for (const char* answer : answers) {
        MultiStatus result;
        std::string error;
        ASSERT_TRUE(ParseMultiStatus(answer, result, error)) << error;
        ASSERT_EQ(result.responses.size(), 1u);
        const DavResponse& response = result.responses[0];
        // The third answer wraps the href in newlines and spaces, and Href() still returns the
        // bare path.
        EXPECT_EQ(response.Href(), "/dav/cal/");
        const DavProperty* type = response.Find("{DAV:}resourcetype");
        ASSERT_NE(type, nullptr);
        // The children of resourcetype come back as qualified names in document order.
        EXPECT_EQ(type->children,
                  (std::vector<std::string>{"{DAV:}collection",
                                            "{urn:ietf:params:xml:ns:caldav}calendar"}));
        ASSERT_NE(response.Find("{DAV:}displayname"), nullptr);
        // TrimmedText strips the surrounding spaces, and both &amp; and CDATA yield a plain "&".
        EXPECT_EQ(response.Find("{DAV:}displayname")->TrimmedText(), "Home & work");
        ASSERT_NE(response.Find("{http://calendarserver.org/ns/}getctag"), nullptr);
        // The quotes around the ctag are part of the value and are kept.
        EXPECT_EQ(response.Find("{http://calendarserver.org/ns/}getctag")->TrimmedText(), "\"c1\"");
        const DavProperty* components =
            response.Find("{urn:ietf:params:xml:ns:caldav}supported-calendar-component-set");
        ASSERT_NE(components, nullptr);
        // The component names come from the name attributes of the comp elements.
        EXPECT_EQ(components->components, (std::vector<std::string>{"VEVENT", "VTODO"}));
        // A property reported in a 404 propstat cannot be found and is listed in missing together
        // with its status.
        EXPECT_EQ(response.Find("{DAV:}sync-token"), nullptr);
        EXPECT_EQ(response.missing,
                  (std::vector<std::pair<std::string, int>>{{"{DAV:}sync-token", 404}}));
    }
}

TEST(MultiStatusReading, SyncAnswersCarryTheTokenAndDeletions) {
    const char* answer = R"(<d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">
  <d:response><d:href>/cal/a.ics</d:href><d:propstat><d:prop><d:getetag>"e1"</d:getetag>
    <c:calendar-data><![CDATA[BEGIN:VCALENDAR
X-A:<b>&amp;</b>
END:VCALENDAR
]]></c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>
  <d:response><d:href>/cal/gone.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>
  <d:sync-token>http://example.org/sync/42</d:sync-token>
</d:multistatus>)";
    MultiStatus result;
    std::string error;
    ASSERT_TRUE(ParseMultiStatus(answer, result, error)) << error;
    // The sync token sits at the top level of the multistatus, outside any response.
    EXPECT_EQ(result.syncToken, "http://example.org/sync/42");
    ASSERT_EQ(result.responses.size(), 2u);
    // A response that has only propstats and no status of its own gets status 0.
    EXPECT_EQ(result.responses[0].status, 0);
    // The body comes exactly as sent, markup-like text and line ends included.
    EXPECT_EQ(result.responses[0].Find("{urn:ietf:params:xml:ns:caldav}calendar-data")->text,
              "BEGIN:VCALENDAR\nX-A:<b>&amp;</b>\nEND:VCALENDAR\n");
    EXPECT_EQ(result.responses[1].Href(), "/cal/gone.ics");
    // A response-level 404 marks a member deleted on the server.
    EXPECT_EQ(result.responses[1].status, 404);
}

TEST(MultiStatusReading, RequestBodiesAreWellFormedAndEscaped) {
    // The token, hrefs and names go in escaped.
    const std::string sync = SyncCollectionBody("a<b&c", {"{DAV:}getetag"});
    // Characters special to XML in the token come out as entities.
    EXPECT_NE(sync.find("<d:sync-token>a&lt;b&amp;c</d:sync-token>"), std::string::npos) << sync;
    const std::string multiget = MultigetBody(
        "{urn:ietf:params:xml:ns:carddav}addressbook-multiget",
        {"{DAV:}getetag", "{urn:ietf:params:xml:ns:carddav}address-data"}, {"/book/a&b.vcf"});
    // The carddav namespace is written with the card prefix, and the href is escaped like the
    // token.
    EXPECT_NE(multiget.find("<card:addressbook-multiget"), std::string::npos) << multiget;
    EXPECT_NE(multiget.find("<d:href>/book/a&amp;b.vcf</d:href>"), std::string::npos);
    EXPECT_NE(MakeCalendarBody("<Mine>").find("<d:displayname>&lt;Mine&gt;</d:displayname>"),
              std::string::npos);
}

TEST(MultiStatusReading, StatusLinesAndPathsCompare) {
    // The code is read even with leading whitespace or a trailing newline; a malformed or empty
    // line gives 0.
    EXPECT_EQ(ParseStatusLine("HTTP/1.1 404 Not Found"), 404);
    EXPECT_EQ(ParseStatusLine("  HTTP/1.1 207 Multi-Status\n"), 207);
    EXPECT_EQ(ParseStatusLine("HTTP/1.1 2x7"), 0);
    EXPECT_EQ(ParseStatusLine(""), 0);
    // Scheme, host and port are dropped, %40 is decoded to @, and the trailing slash is removed,
    // so a full URL and a bare path compare equal.
    EXPECT_EQ(ComparablePath("https://h.example:8443/dav/alice%40example.org/cal/"),
              "/dav/alice@example.org/cal");
    EXPECT_EQ(ComparablePath("/dav/alice@example.org/cal"), "/dav/alice@example.org/cal");
    // An incomplete escape such as %2 is left unchanged.
    EXPECT_EQ(ComparablePath("/a%2"), "/a%2");
}

}  // namespace
}  // namespace agendix::testing
