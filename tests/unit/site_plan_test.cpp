/*
 * Checks how ParseSitePlan turns the text of a camera plan into entries, or into a fault with a
 * line number and a message. The tests are mostly tables: a loop gives the parser a case's text
 * and --first flag, then compares the plan or fault that it filled in. Entries go through
 * EntriesOf into a local type that gtest can compare and print. Two of the fault tests start from
 * a plan that already holds an entry, so they also show that a failure empties it. The message
 * language comes from the global fake platform, so a test that changes it must reset it.
 */
#include "cli/site_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"

namespace {

// The test's own form of a plan entry, as the tables write it: the MAC in capitals with '-', the
// address in plain decimal, or empty where --first names the addresses.
struct Entry {
    std::string mac;
    std::string address;
    // Counted from 1 over the lines of the text, with headers, comments and blank lines included.
    int line;
    // Takes in the line number too, so an entry with the right MAC and address but the wrong line
    // fails its case.
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    return out << entry.mac << ',' << entry.address << '@' << entry.line;
}

// Keeps the order of the plan, so comparing the result with a table's list also catches entries
// that are missing, extra or out of order.
std::vector<Entry> EntriesOf(const SitePlan& plan) {
    std::vector<Entry> entries;
    for (const PlanEntry& entry : plan.entries)
        entries.push_back({entry.mac, entry.address, entry.line});
    return entries;
}

// A camera MAC and an address that differ for each `index` below 254 * 256.
std::string Mac(int index) {
    // The text takes 18 bytes: six pairs, five separators and the closing NUL.
    char text[kTextSize];
    // The shift binds tighter than the '&', so the last two pairs are the high and the low byte of
    // the index: 300 is 0x12C and gives 02-F1-AA-00-01-2C. Capitals and '-' are the form that the
    // parser stores, so the same text serves as input and as expected value. The first pair, 02,
    // has the group bit clear, which the parser demands.
    std::snprintf(text, sizeof text, "02-F1-AA-00-%02X-%02X", index >> 8 & 0xFF, index & 0xFF);
    return text;
}
std::string Address(int index) {
    return "10.0." + std::to_string(index / 254) + "." + std::to_string(index % 254 + 1);
}

// `count` camera lines after a header line.
std::string PlanOf(int count) {
    std::string text = "mac,address\n";
    for (int i = 0; i < count; ++i) text += Mac(i) + "," + Address(i) + "\n";
    return text;
}

// A comment line of exactly the allowed length: the two characters of "# " and 253 of 'x' make
// 255. One more character makes it too long, which the fault cases use.
const std::string kLongest = "# " + std::string(kMaxPlanLineLength - 2, 'x');

// A plan that must parse, with the entries expected from it. The name appears in the failure
// report through SCOPED_TRACE.
struct GoodCase {
    const char* name;
    std::string text;
    // Passed on as the parser's --first flag: when set, lines carry a MAC alone and the expected
    // addresses are empty.
    bool firstGiven;
    std::vector<Entry> entries;
};

TEST(SitePlanTest, GoodPlans) {
    const GoodCase cases[] = {
        {"HeaderAndTwoCameras",
         "MAC,address\n02:F1:AA:00:00:01,192.168.0.10\n02:F1:AA:00:00:02,192.168.0.11\n",
         false,
         {{"02-F1-AA-00-00-01", "192.168.0.10", 2}, {"02-F1-AA-00-00-02", "192.168.0.11", 3}}},
        {"NoHeaderNoLastLineEnd",
         "02-F1-AA-00-00-01,192.168.0.10",
         false,
         {{"02-F1-AA-00-00-01", "192.168.0.10", 1}}},
        {"CommentsAndBlanksKeepTheLineNumbers",
         "# site 4, hall\n\n \t \nmac\n  # the door\n02-F1-AA-00-00-01,192.168.0.10\n\n",
         false,
         {{"02-F1-AA-00-00-01", "192.168.0.10", 6}}},
        {"HeaderAfterCommentAnyCaseAndBlanks",
         "# cameras\n\t Mac \t,\tAddress\n02-F1-AA-00-00-01,192.168.0.10\n",
         false,
         {{"02-F1-AA-00-00-01", "192.168.0.10", 3}}},
        {"CrLfAndByteOrderMark",
         "\xEF\xBB\xBFMAC,address\r\n02-F1-AA-00-00-01,192.168.0.10\r\n\r\n"
         "02-F1-AA-00-00-02,192.168.0.11",
         false,
         {{"02-F1-AA-00-00-01", "192.168.0.10", 2}, {"02-F1-AA-00-00-02", "192.168.0.11", 4}}},
        // Lines that end in a CR alone, as an old Mac editor or some exports write them, and
        // the three ends mixed: CR LF is one end, LF CR two.
        {"CrAloneLineEnds",
         "mac,address\r02-F1-AA-00-00-01,192.168.0.10\r02-F1-AA-00-00-02,192.168.0.11\r",
         false,
         {{"02-F1-AA-00-00-01", "192.168.0.10", 2}, {"02-F1-AA-00-00-02", "192.168.0.11", 3}}},
        {"LineEndsMixed",
         "02-F1-AA-00-00-01,10.0.0.1\r\n02-F1-AA-00-00-02,10.0.0.2\n\r"
         "02-F1-AA-00-00-03,10.0.0.3\r\r# after a blank line\r02-F1-AA-00-00-04,10.0.0.4",
         false,
         {{"02-F1-AA-00-00-01", "10.0.0.1", 1},
          {"02-F1-AA-00-00-02", "10.0.0.2", 2},
          {"02-F1-AA-00-00-03", "10.0.0.3", 4},
          {"02-F1-AA-00-00-04", "10.0.0.4", 7}}},
        {"ByteOrderMarkBeforeACameraLine",
         "\xEF\xBB\xBF"
         "02-F1-AA-00-00-01,192.168.0.10\n",
         false,
         {{"02-F1-AA-00-00-01", "192.168.0.10", 1}}},
        {"FieldsTrimmed",
         " \t02:f1:aa:00:00:01 \t,  192.168.0.10\t \r\n",
         false,
         {{"02-F1-AA-00-00-01", "192.168.0.10", 1}}},
        {"MacCaseAndSeparatorNormalised",
         "02:f1:aB:0c:De:eF,10.0.0.1\n02-f1-ab-0c-de-ff,10.0.0.2\n",
         false,
         {{"02-F1-AB-0C-DE-EF", "10.0.0.1", 1}, {"02-F1-AB-0C-DE-FF", "10.0.0.2", 2}}},
        // The parts are read as the camera is given them, decimal: stored as plain decimal.
        {"LeadingZerosNormalised",
         "02-F1-AA-00-00-01,192.168.000.010\n02-F1-AA-00-00-02,010.001.002.003\n",
         false,
         {{"02-F1-AA-00-00-01", "192.168.0.10", 1}, {"02-F1-AA-00-00-02", "10.1.2.3", 2}}},
        {"EdgesOfTheAddressRules",
         "02-F1-AA-00-00-01,1.0.0.1\n02-F1-AA-00-00-02,223.255.255.254\n"
         "02-F1-AA-00-00-03,126.255.255.1\n02-F1-AA-00-00-04,128.0.0.1\n",
         false,
         {{"02-F1-AA-00-00-01", "1.0.0.1", 1},
          {"02-F1-AA-00-00-02", "223.255.255.254", 2},
          {"02-F1-AA-00-00-03", "126.255.255.1", 3},
          {"02-F1-AA-00-00-04", "128.0.0.1", 4}}},
        // A locally administered MAC is a camera's; only the group bit is refused.
        {"LocallyAdministeredAndVendorMacs",
         "FE-FF-FF-FF-FF-FF,10.0.0.1\n00-00-00-00-00-01,10.0.0.2\n",
         false,
         {{"FE-FF-FF-FF-FF-FF", "10.0.0.1", 1}, {"00-00-00-00-00-01", "10.0.0.2", 2}}},
        {"FirstGivenMacsAlone",
         "MAC\n02:F1:AA:00:00:01\n02-F1-AA-00-00-02,\n02-F1-AA-00-00-03 , \t\n",
         true,
         {{"02-F1-AA-00-00-01", "", 2},
          {"02-F1-AA-00-00-02", "", 3},
          {"02-F1-AA-00-00-03", "", 4}}},
        {"FirstGivenHeaderWithAddressColumn",
         "mac,address\r\n02-F1-AA-00-00-01,\r\n",
         true,
         {{"02-F1-AA-00-00-01", "", 2}}},
        {"LongestLines",
         kLongest + "\r\n02-F1-AA-00-00-01," + std::string(kMaxPlanLineLength - 26, ' ') +
             "10.0.0.1\n",
         false,
         {{"02-F1-AA-00-00-01", "10.0.0.1", 2}}},
        // The length counts characters: 255 of them in three bytes each are a line still.
        {"LongestLineOfUtf8Characters",
         "#" +
             [] {
                 std::string text;
                 // Starts at 1 because the '#' is the first character of the line: 254 more make
                 // 255 characters, in 763 bytes. A limit that counted bytes would refuse this
                 // line.
                 for (std::size_t i = 1; i < kMaxPlanLineLength; ++i) text += "\xE9\x9A\x8E";
                 return text;
             }() +
             "\n02-F1-AA-00-00-01,10.0.0.1\n",
         false,
         {{"02-F1-AA-00-00-01", "10.0.0.1", 2}}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        SitePlan plan;
        PlanFault fault;
        // ASSERT leaves the whole test at the first plan that is refused, so later cases do not
        // run then. The fault is printed to tell which line the parser objected to.
        ASSERT_TRUE(ParseSitePlan(c.text, c.firstGiven, plan, fault))
            << fault.line << ": " << fault.message;
        // Compares the whole list, so the case also fails if a header or comment line is taken for
        // a camera.
        EXPECT_EQ(EntriesOf(plan), c.entries);
    }
}

// The limit itself is still allowed; the TooManyCameras case below takes one camera more.
TEST(SitePlanTest, AsManyCamerasAsAllowed) {
    SitePlan plan;
    PlanFault fault;
    ASSERT_TRUE(ParseSitePlan(PlanOf(kMaxPlanCameras), false, plan, fault)) << fault.message;
    // An ASSERT, because back() below must not be called on an empty list.
    ASSERT_EQ(plan.entries.size(), kMaxPlanCameras);
    const int last = static_cast<int>(kMaxPlanCameras) - 1;
    EXPECT_EQ(EntriesOf(plan).back(), (Entry{Mac(last), Address(last), last + 2}));
}

// A plan that must be refused, with the place and the wording of its fault. Two tests share this
// type.
struct FaultCase {
    const char* name;
    std::string text;
    bool firstGiven;
    // 0 where the fault belongs to no single line, as with a plan that names no camera.
    int line;
    const char* message;  // a part of the message
};

TEST(SitePlanTest, Faults) {
    // Ends with its comma, so a case only adds an address. The MAC is a good one, which leaves the
    // address or the rest of the line as the reason for the fault.
    const std::string mac = "02-F1-AA-00-00-01,";
    const FaultCase cases[] = {
        {"MacMissingAPair", mac + "10.0.0.1\n02-F1-AA-00-00,10.0.0.2", false, 2,
         "bad MAC address '02-F1-AA-00-00'"},
        {"MacNotHex", "02-F1-AA-00-00-0G,10.0.0.1", false, 1,
         "bad MAC address '02-F1-AA-00-00-0G'"},
        {"MacWithoutSeparators", "02F1AA000001,10.0.0.1", false, 1, "bad MAC address"},
        {"MacOtherSeparator", "02.F1.AA.00.00.01,10.0.0.1", false, 1, "bad MAC address"},
        {"MacSingleDigitPair", "2-F1-AA-00-00-01,10.0.0.1", false, 1, "bad MAC address"},
        {"MacSpaceInside", "02-F1-AA -00-00-01,10.0.0.1", false, 1, "bad MAC address"},
        {"MacMixedSeparators", "02:F1:AA-00-00-01,10.0.0.1", false, 1,
         "'02:F1:AA-00-00-01' mixes ':' and '-'"},
        {"MacAllZeros", "00:00:00:00:00:00,10.0.0.1", false, 1, "is all zeros"},
        {"MacGroupBit", "03-F1-AA-00-00-01,10.0.0.1", false, 1, "'03-F1-AA-00-00-01' is a group"},
        {"MacBroadcast", "FF-FF-FF-FF-FF-FF,10.0.0.1", false, 1, "is a group address"},
        {"MacMissing", ",10.0.0.1", false, 1, "the MAC address is missing"},
        {"AddressMissing", "02-F1-AA-00-00-01,\n", false, 1, "no address after the MAC"},
        {"AddressPartOver255", mac + "192.168.0.256", false, 1, "bad address '192.168.0.256'"},
        {"AddressThreeParts", mac + "192.168.0", false, 1, "bad address '192.168.0'"},
        {"AddressFourDigitPart", mac + "192.168.0.0010", false, 1, "bad address"},
        {"AddressHostName", mac + "camera-1", false, 1, "bad address 'camera-1'"},
        {"AddressFirstPartZero", mac + "0.168.0.10", false, 1, "'0.168.0.10' begins with 0"},
        {"AddressNetwork", mac + "192.168.0.0", false, 1, "'192.168.0.0' is a network address"},
        {"AddressNetworkLeadingZeros", mac + "192.168.0.000", false, 1, "is a network address"},
        {"AddressBroadcast", mac + "192.168.0.255", false, 1, "is a broadcast address"},
        {"AddressLoopback", mac + "127.0.0.2", false, 1, "'127.0.0.2' is a loopback address"},
        {"AddressMulticast", mac + "224.0.0.1", false, 1, "is a multicast or reserved address"},
        {"AddressReserved", mac + "240.1.2.3", false, 1, "is a multicast or reserved address"},
        // The setup form's steps come first in the camera address rule.
        {"AddressAllOnes", mac + "255.255.255.255", false, 1, "is a broadcast address"},
        {"DuplicateMacOtherForm",
         "mac,address\n# first floor\n02-F1-AA-00-00-01,10.0.0.1\n02-F1-AA-00-00-02,10.0.0.2\n"
         "02:f1:aa:00:00:01,10.0.0.3\n",
         false, 5, "MAC 02-F1-AA-00-00-01 is already on line 3"},
        {"DuplicateAddressLeadingZeros",
         "02-F1-AA-00-00-01,10.0.0.1\n02-F1-AA-00-00-02,010.000.000.001\n", false, 2,
         "address 10.0.0.1 is already on line 1"},
        {"DuplicateMacWithFirst", "02-F1-AA-00-00-01\n\n02-F1-AA-00-00-01,\n", true, 3,
         "MAC 02-F1-AA-00-00-01 is already on line 1"},
        {"LineTooLong", mac + "10.0.0.1\n" + kLongest + "x\n", false, 2,
         "the line is longer than 255 characters"},
        {"LineTooLongBeforeItsCrLf", kLongest + " \r\n" + mac + "10.0.0.1\n", false, 1,
         "longer than 255 characters"},
        {"OneField", "02-F1-AA-00-00-01\n", false, 1, "this one has 1"},
        {"ThreeFields", mac + "10.0.0.1,hall\n", false, 1, "this one has 3"},
        {"TrailingCommaIsAThirdField", mac + "10.0.0.1,\n", false, 1, "this one has 3"},
        {"FirstGivenWithAnAddress", "MAC\n02-F1-AA-00-00-01,10.0.0.1\n", true, 2,
         "an address is given, but --first names the addresses"},
        {"FirstGivenThreeFields", "02-F1-AA-00-00-01,,\n", true, 1, "has 3 fields"},
        {"SecondHeader", "mac,address\n" + mac + "10.0.0.1\nMAC,address\n", false, 3,
         "a header line may only come first"},
        {"HeaderOnly", "\xEF\xBB\xBFMAC,address\r\n", false, 0, "the plan names no camera"},
        {"Empty", "", false, 0, "the plan names no camera"},
        {"CommentsAndBlanksOnly", "# nothing yet\n\n  \t\r\n", true, 0, "the plan names no camera"},
        {"NulInACommentLine", mac + "10.0.0.1\n# x" + std::string(1, '\0') + "y\n", false, 2,
         "NUL byte"},
        {"NulInAField", mac + std::string("10.0.0.1\0", 9), false, 1, "NUL byte"},
        {"TooManyCameras", PlanOf(kMaxPlanCameras + 1), false,
         static_cast<int>(kMaxPlanCameras) + 2, "more than 1000 cameras"},
        // A byte-order mark is skipped at the very start only.
        {"ByteOrderMarkLater",
         mac + "10.0.0.1\n\xEF\xBB\xBF"
               "02-F1-AA-00-00-02,10.0.0.2\n",
         false, 2, "bad MAC address '?02-F1-AA-00-00-02'"},
        // A CR alone ends a line: the fault is named on its own line.
        {"FaultAfterCrAloneLineEnds", "mac,address\r" + mac + "10.0.0.1\r" + mac + "10.0.0.2\r",
         false, 3, "MAC 02-F1-AA-00-00-01 is already on line 2"},
        {"LineTooLongBeforeItsCr", mac + "10.0.0.1\r" + kLongest + "x\r", false, 2,
         "longer than 255 characters"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SitePlan plan;
        plan.entries.push_back({"02-F1-AA-00-00-09", "10.0.0.9", 7});  // from an earlier read
        PlanFault fault;
        ASSERT_FALSE(ParseSitePlan(c.text, c.firstGiven, plan, fault));
        EXPECT_EQ(fault.line, c.line);
        // Only a part is looked for, so the rest of a message can be reworded without touching the
        // table.
        EXPECT_NE(fault.message.find(c.message), std::string::npos) << fault.message;
        EXPECT_TRUE(plan.entries.empty());
        // One line of text, starting in lower case but for a name.
        ASSERT_FALSE(fault.message.empty());
        // Plain char may be signed, and a byte of 0x80 or more would then compare as negative and
        // fail. The cast lets UTF-8 text pass and still catches line breaks and other control
        // characters below 0x20.
        for (char ch : fault.message) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
        // The messages on duplicate MACs begin with the abbreviation itself, so they are let off
        // the lower-case rule.
        if (!fault.message.starts_with("MAC ")) {
            EXPECT_TRUE(fault.message[0] >= 'a' && fault.message[0] <= 'z') << fault.message;
        }
    }
}

// The quoting of RFC 4180, and a plan that a spreadsheet of many European locales saves, with
// ';' between its fields: the entries, and the separator that the run tells of.
TEST(SitePlanTest, QuotedFieldsAndSemicolons) {
    struct Case {
        const char* name;
        std::string text;
        bool firstGiven;
        // The separator the parser should report, or NUL when no line had more than one field.
        char separator;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"EveryFieldQuoted",
         "\"MAC\",\"Address\"\r\n\"02-F1-AA-00-00-01\",\"192.168.0.10\"\r\n",
         false,
         ',',
         {{"02-F1-AA-00-00-01", "192.168.0.10", 2}}},
        {"BlanksAroundQuotesDropped",
         " \t\"02:f1:aa:00:00:01\" \t, \"10.0.0.1\"\t\n02-F1-AA-00-00-02,\"10.0.0.2\"",
         false,
         ',',
         {{"02-F1-AA-00-00-01", "10.0.0.1", 1}, {"02-F1-AA-00-00-02", "10.0.0.2", 2}}},
        {"SemicolonsThroughout",
         "MAC;Address\n02-F1-AA-00-00-01;192.168.0.10\n# hall; door\n"
         "02-F1-AA-00-00-02 ; 192.168.0.11\n",
         false,
         ';',
         {{"02-F1-AA-00-00-01", "192.168.0.10", 2}, {"02-F1-AA-00-00-02", "192.168.0.11", 4}}},
        {"SemicolonsQuotedAndCrLf",
         "\xEF\xBB\xBF\"MAC\";\"Address\"\r\n\"02-F1-AA-00-00-01\";\"192.168.0.10\"\r\n",
         false,
         ';',
         {{"02-F1-AA-00-00-01", "192.168.0.10", 2}}},
        // A comma inside quotes is no separator: the header decides for ';'.
        {"CommaInAQuotedHeaderField",
         "mac;\"address, new\"\n02-F1-AA-00-00-01;10.0.0.1\n",
         false,
         ';',
         {{"02-F1-AA-00-00-01", "10.0.0.1", 2}}},
        // A header's quoted field holds the separator, and a doubled quote.
        {"SeparatorAndQuoteInAHeaderField",
         "mac,\"address, \"\"new\"\"\"\n02-F1-AA-00-00-01,10.0.0.1\n",
         false,
         ',',
         {{"02-F1-AA-00-00-01", "10.0.0.1", 2}}},
        {"FirstGivenWithSemicolons",
         "mac\n02-F1-AA-00-00-01;\n02-F1-AA-00-00-02\n\"02-F1-AA-00-00-03\";\"\"\n",
         true,
         ';',
         {{"02-F1-AA-00-00-01", "", 2},
          {"02-F1-AA-00-00-02", "", 3},
          {"02-F1-AA-00-00-03", "", 4}}},
        // Lines of one field only show no separator.
        {"FirstGivenNoSeparator",
         "\"02-F1-AA-00-00-01\"\n02-F1-AA-00-00-02\n",
         true,
         '\0',
         {{"02-F1-AA-00-00-01", "", 1}, {"02-F1-AA-00-00-02", "", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SitePlan plan;
        PlanFault fault;
        ASSERT_TRUE(ParseSitePlan(c.text, c.firstGiven, plan, fault))
            << fault.line << ": " << fault.message;
        EXPECT_EQ(EntriesOf(plan), c.entries);
        // Checked apart from the entries, because a right list of cameras does not show which
        // separator was reported.
        EXPECT_EQ(plan.separator, c.separator);
    }
}

TEST(SitePlanTest, QuotingAndSeparatorFaults) {
    const FaultCase cases[] = {
        // A field with a comma, a quote and the separator is one field, shown as it reads.
        {"CommaQuoteAndSeparatorInAField", "\"02-F1,\"\"AA\"\";00\",10.0.0.1\n", false, 1,
         "bad MAC address '02-F1,\"AA\";00': "},
        {"CommaQuoteAndSeparatorInASemicolonPlan", "\"02-F1,\"\"AA\"\";00\";10.0.0.1\n", false, 1,
         "bad MAC address '02-F1,\"AA\";00': "},
        {"QuotedAddressWithTheSeparator", "02-F1-AA-00-00-01,\"10.0.0.1,2\"\n", false, 1,
         "bad address '10.0.0.1,2'"},
        {"QuoteNotClosed", "\"02-F1-AA-00-00-01,10.0.0.1\n", false, 1,
         "a quoted field is not closed on its line"},
        // The file is read a line at a time: a quoted line break leaves the quote open.
        {"QuotedLineBreak", "mac,address\n\"02-F1-AA-00-00-01\n\",10.0.0.1\n", false, 2,
         "(a field cannot hold a line break)"},
        {"TextAfterTheClosingQuote", "02-F1-AA-00-00-01,\"10.0.0.1\"x y,\n", false, 1,
         "field 2 has text after its closing quote: 'x y'"},
        {"QuotedEmptyMac", "\"\",10.0.0.1\n", false, 1, "the MAC address is missing"},
        // A quote inside an unquoted field is text of the field.
        {"QuoteInsideAnUnquotedField", "02-F1-AA-00-00-01,10.0.\"0\".1\n", false, 1,
         "bad address '10.0.\"0\".1'"},
        {"SemicolonLineInACommaPlan", "mac,address\n02-F1-AA-00-00-01;10.0.0.1\n", false, 2,
         "the fields are separated by ';', but line 1 separates them by ','"},
        {"CommaLineInASemicolonPlan",
         "# site\n02-F1-AA-00-00-01;10.0.0.1\n02-F1-AA-00-00-02,10.0.0.2\n", false, 3,
         "the fields are separated by ',', but line 2 separates them by ';'"},
        {"SemicolonLineWithFirst", "02-F1-AA-00-00-01,\n02-F1-AA-00-00-02;\n", true, 2,
         "separated by ';', but line 1"},
        {"CommaInsideASemicolonField", "02-F1-AA-00-00-01;10.0.0.1\n02-F1-AA-00-00-02;10.0,0.2\n",
         false, 2, "bad address '10.0,0.2'"},
        {"ThreeSemicolonFields", "02-F1-AA-00-00-01;10.0.0.1;hall\n", false, 1, "this one has 3"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SitePlan plan;
        plan.entries.push_back({"02-F1-AA-00-00-09", "10.0.0.9", 7});
        // A left-over value that differs from the expected NUL, so a parser that did not touch the
        // separator on failure would be caught.
        plan.separator = ';';
        PlanFault fault;
        ASSERT_FALSE(ParseSitePlan(c.text, c.firstGiven, plan, fault));
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(fault.message.find(c.message), std::string::npos) << fault.message;
        EXPECT_TRUE(plan.entries.empty());
        // Holds even where an earlier line had settled a separator, as in
        // SemicolonLineInACommaPlan.
        EXPECT_EQ(plan.separator, '\0');
    }
}

// A plan's faults are told in the language of the user interface, the file's text as it is.
TEST(SitePlanTest, FaultsInJapanese) {
    // This test has no fixture to reset the global fake, so it does so itself, here and at its
    // end.
    ResetFake();
    Fake().language = Language::Japanese;
    const struct {
        std::string text;
        // Compared in full, unlike the parts in the English tables, so a change to the Japanese
        // wording must be made here too.
        std::string message;
    } cases[] = {
        {"mac,address\n02-F1-AA-00-00-01;10.0.0.1\n",
         "フィールドが ';' で区切られていますが、1行目は ',' で区切っています。"
         "プラン全体で同じ区切りを使ってください"},
        {"02-F1-AA-00-00-01,10.0.0.1\n02-F1-AA-00-00-01,10.0.0.2\n",
         "MACアドレス 02-F1-AA-00-00-01 は既に1行目にあります"},
        {"\"02-F1-AA-00-00-01,10.0.0.1\n",
         "引用符で囲んだフィールドがその行で閉じていません(フィールドには改行を含められません)"},
    };
    for (const auto& c : cases) {
        SitePlan plan;
        PlanFault fault;
        // An ASSERT would return at a failure and skip the reset below; EXPECT lets the loop run
        // to its end.
        EXPECT_FALSE(ParseSitePlan(c.text, false, plan, fault));
        EXPECT_EQ(fault.message, c.message);
    }
    // Puts the language back for tests that run later in the same process and expect English
    // messages.
    ResetFake();
}

// A hostile plan cannot write to the user's terminal: what the message quotes of it has every
// control, invisible and direction character and every byte of no UTF-8 as '?', and stops
// after 40 characters.
TEST(SitePlanTest, QuotedTextIsMadeHarmlessAndCut) {
    struct Case {
        const char* name;
        // The field as it stands in the plan. It goes in unquoted, so a comma in it would split
        // it.
        std::string mac;
        // The start of the expected message, up to the ": " that the loop adds.
        std::string message;
    };
    const Case cases[] = {
        {"EscapeSequencesCut", "\x1b]0;owned\x07\x1b[2J" + std::string(50, 'A'),
         "bad MAC address '?]0;owned??[2J" + std::string(26, 'A') + "'..."},
        {"FortyCharactersNotCut", std::string(40, 'B'),
         "bad MAC address '" + std::string(40, 'B') + "'"},
        // The C1 control CSI in UTF-8, the right-to-left override, DEL, a stray continuation
        // byte and a cut three-byte character; a letter with an accent is kept whole.
        {"Utf8",
         "\xC2\x9B"
         "31m\xE2\x80\xAE"
         "ab\x7F\x80\xC3\xA9t\xE9\x9A",
         "bad MAC address '?31m?ab\?\?\xC3\xA9t\?\?'"},
        {"FullwidthColonShown",
         "02\xEF\xBC\x9A"
         "F1:AA:00:00:01",
         "bad MAC address '02\xEF\xBC\x9A"
         "F1:AA:00:00:01'"},
        {"ZeroWidthSpace", "02:F1:AA:00:00:01\xE2\x80\x8B", "bad MAC address '02:F1:AA:00:00:01?'"},
        // An overlong 'A', a surrogate and a value past U+10FFFF are no UTF-8: a '?' a byte.
        {"MalformedUtf8", "x\xE0\x81\x81y\xED\xA0\x80z\xF4\x90\x80\x80",
         "bad MAC address 'x???y???z???\?'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SitePlan plan;
        PlanFault fault;
        // The first case has a ';' outside quotes and the line is still split at its comma, so the
        // comma wins when a first line shows both.
        ASSERT_FALSE(ParseSitePlan(c.mac + ",10.0.0.1\n", false, plan, fault));
        EXPECT_EQ(fault.line, 1);
        // The ": " pins down the end of the quoted part: neither a missing "..." nor a needless
        // one gets past it.
        EXPECT_TRUE(fault.message.starts_with(c.message + ": ")) << fault.message;
    }

    SitePlan plan;
    PlanFault fault;
    // The address goes through the same replacement as the MAC: only the escape character becomes
    // '?', and the printable rest of the sequence is shown.
    ASSERT_FALSE(ParseSitePlan("02-F1-AA-00-00-01,\x1b[31m10.0.0.1\n", false, plan, fault));
    EXPECT_TRUE(fault.message.starts_with("bad address '?[31m10.0.0.1': ")) << fault.message;
}

}  // namespace
