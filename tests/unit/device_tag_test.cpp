/*
 * Checks the Base64 codec, the search for a device's encoded tag in option 43 of a DHCP option
 * area, and the credential token built from the same tag. The codec is tested against literal
 * strings; later tests use Base64Encode, through Encoded, to make their input and expected values.
 * Option bytes, joined from pieces or set by hand, go through AreaWith into HasDeviceTag or
 * CarriesDeviceTag. The bound tests run one area through the check with limits of 255 and 39
 * bytes, and expect a tagged option longer than 39 to pass only the first.
 */
#include "protocol/device_tag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fake/device_requests.h"

namespace {

struct EncodeCase {
    const char* source;
    const char* expected;
};

class Base64EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Base64EncodeTest, EncodesWithRfc4648Alphabet) {
    char out[64];
    // The X filling proves that the encoder writes its own terminating zero: for the empty source,
    // out[0] must change from X to zero.
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(Base64Encode(out, GetParam().source), 0);
    EXPECT_STREQ(out, GetParam().expected);
}

// The sources leave one, two or no bytes in the last group, which gives two, one or no pads. The
// bytes FB FF split into the six-bit values 62, 63 and 60, so this case reaches both
// non-alphanumeric characters: "+/8=".
INSTANTIATE_TEST_SUITE_P(Sources, Base64EncodeTest,
                         ::testing::Values(EncodeCase{"", ""}, EncodeCase{"f", "Zg=="},
                                           EncodeCase{"fo", "Zm8="}, EncodeCase{"foo", "Zm9v"},
                                           EncodeCase{"foob", "Zm9vYg=="},
                                           EncodeCase{"\xfb\xff", "+/8="}));

struct DecodeCase {
    const char* name;
    const char* source;
    // 0 for success, -1002 for a length that is not a multiple of four, -1001 for a character
    // outside the alphabet.
    int result;
    std::string bytes;
};

class Base64DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, DecodesOrFailsWithoutWriting) {
    const DecodeCase& c = GetParam();
    unsigned char out[64];
    std::memset(out, 0xCC, sizeof out);
    // No case expects 99, so the 0 wanted after a failure must have been stored by the decoder.
    int count = 99;
    EXPECT_EQ(Base64Decode(count, out, c.source), c.result);
    if (c.result == 0) {
        ASSERT_EQ(count, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(std::memcmp(out, c.bytes.data(), c.bytes.size()), 0);
        EXPECT_EQ(out[c.bytes.size()], 0xCC) << "no terminating zero may be added";
    } else {
        EXPECT_EQ(count, 0);
        // BadAfterGoodGroup gives this check its force: its first group is valid, so a decoder
        // that wrote group by group would have put "f" here before it met the "*".
        EXPECT_EQ(out[0], 0xCC) << "a failed decode wrote to the destination";
    }
}

// A pad ends the text, and what follows it is not checked, but the length of the whole source is
// tested first: "-_ " has three characters and gives -1002, not -1001. The HighBit literal is
// split because "F" is a hex digit and would otherwise be read as part of the \xa9 escape.
INSTANTIATE_TEST_SUITE_P(
    Sources, Base64DecodeTest,
    ::testing::Values(
        DecodeCase{"Empty", "", 0, ""}, DecodeCase{"FourPads", "====", 0, ""},
        DecodeCase{"PadSecond", "Z===", 0, ""}, DecodeCase{"OneByte", "Zg==", 0, "f"},
        DecodeCase{"TwoBytes", "Zm8=", 0, "fo"}, DecodeCase{"Groups", "Zm9vYmFy", 0, "foobar"},
        DecodeCase{"PadInFourthPlaceEndsTheText", "Zm8=Zm9v", 0, "fo"},
        DecodeCase{"PlusAndSlash", "+/8=", 0, "\xfb\xff"},
        DecodeCase{"ThirdPadIgnoresFourth", "Zg=A", 0, "f"},
        DecodeCase{"LaterGroupsNotLookedAt", "Zg==-_ \n", 0, "f"},
        DecodeCase{"SixCharacters", "Zm9vYm", -1002, ""},
        DecodeCase{"LengthTestedFirst", "-_ ", -1002, ""},
        DecodeCase{"Minus", "Zm9v-mFy", -1001, ""}, DecodeCase{"Underscore", "Zm9v_mFy", -1001, ""},
        DecodeCase{"Blank", "Zm9 YmFy", -1001, ""}, DecodeCase{"LineBreak", "Zm9v\nmFy", -1001, ""},
        DecodeCase{"HighBit",
                   "Zm9v\xc3\xa9"
                   "Fy",
                   -1001, ""},
        DecodeCase{"BadAfterGoodGroup", "Zm9vYmF*", -1001, ""}),
    [](const auto& info) { return info.param.name; });

std::string Encoded(const std::string& text) {
    // Each started group of three bytes needs four characters, plus one for the zero. Four bytes
    // need 8 + 1 = 9, and the formula gives 1 * 4 + 8 = 12.
    std::vector<char> out(text.size() / 3 * 4 + 8);
    Base64Encode(out.data(), text.c_str());
    return out.data();
}

// Code, length, data. The length is a single byte, so data must not exceed 255 bytes.
std::vector<std::uint8_t> Option43(const std::string& data) {
    std::vector<std::uint8_t> bytes(2 + data.size());
    bytes[0] = 43;
    bytes[1] = static_cast<std::uint8_t>(data.size());
    std::memcpy(bytes.data() + 2, data.data(), data.size());
    return bytes;
}

// Adds nothing between or after the parts: a case that wants an end option passes {255} itself.
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct TagCase {
    const char* name;
    std::vector<std::uint8_t> options;
    int expected;
};

class HasDeviceTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(HasDeviceTagTest, RecognisesTheEncodedTagInTheFirstOption43) {
    EXPECT_EQ(HasDeviceTag(AreaWith(GetParam().options)), GetParam().expected);
}

const std::string kTag = kDeviceTag;
// Shifts every character by 32 without testing it, so it is right only for capitals; a "0" would
// become "P". DeviceTagValue checks that the tag holds nothing else.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The first option 43 decides, even when a second one carries the tag, and one that follows a pad
// or an end byte is expected not to be found. The tag must match in full and in case.
INSTANTIATE_TEST_SUITE_P(
    Areas, HasDeviceTagTest,
    ::testing::Values(TagCase{"Tagged", Join({{53, 1, 1}, Option43(Encoded(kTag)), {255}}), 1},
                      TagCase{"TagFirst", Join({Option43(Encoded(kTag)), {255}}), 1},
                      TagCase{"NotEncoded", Join({Option43(kTag), {255}}), 0},
                      TagCase{"LowerCase", Join({Option43(Encoded(Lower(kTag))), {255}}), 0},
                      TagCase{"AfterPad", Join({{0}, Option43(Encoded(kTag))}), 0},
                      TagCase{"AfterEnd", Join({{255}, Option43(Encoded(kTag))}), 0},
                      TagCase{"OnlySecondOption43Tagged",
                              Join({Option43(Encoded("OTHERS")), Option43(Encoded(kTag)), {255}}),
                              0},
                      TagCase{"TagThenZeroAndMore",
                              Join({Option43(Encoded(kTag + std::string("\0xy", 3))), {255}}), 1},
                      TagCase{"DataStopAtZeroByte",
                              Join({Option43(Encoded(kTag) + std::string("\0\0\0\0", 4)), {255}}),
                              1},
                      TagCase{"TagWithSuffix", Join({Option43(Encoded(kTag + "X")), {255}}), 0},
                      TagCase{"NoOption43", {53, 1, 1, 255}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(HasDeviceTagArea, NeedsTheCookieAndStaysInsideTheArea) {
    OptionArea area = AreaWith(Join({Option43(Encoded(kTag)), {255}}));
    // Breaks the last byte of the four-byte cookie while the tagged option stays intact, so only
    // the cookie can cause the refusal.
    area[3] = 0;
    EXPECT_EQ(HasDeviceTag(area), 0);

    // An option 43 in the last bytes whose length runs past the area counts as absent.
    OptionArea tail = AreaWith({12, 240});
    // The filler option starts at 4, after the cookie, and takes 2 + 240 bytes, so the next option
    // starts at 246. Its data starts at 248, which leaves 8 bytes in the area: just the length of
    // a six-letter tag once encoded.
    tail[246] = 43;
    tail[247] = 12;
    std::string data = Encoded(kTag);
    std::memcpy(&tail[248], data.data(), 8);
    EXPECT_EQ(HasDeviceTag(tail), 0);
    tail[247] = 8;  // exactly to the end of the area: found
    EXPECT_EQ(HasDeviceTag(tail), 1);
}

TEST(CredentialToken, IsTheEncodedTagUserAndPassword) {
    EXPECT_EQ(BuildCredentialToken("admin", "secret"), Encoded(kTag + ":admin:secret"));
    EXPECT_EQ(BuildCredentialToken("", ""), Encoded(kTag + "::"));
    // Colons in the fields are not escaped.
    EXPECT_EQ(BuildCredentialToken("a:b", "c"), Encoded(kTag + ":a:b:c"));
}

TEST(CredentialToken, LengthAtTheFieldLimit) {
    const std::string user(25, 'u');
    // 6 + 1 + 25 + 1 + 24 = 57 bytes make 19 full groups, or 76 characters. One more password byte
    // starts a twentieth group, hence 80.
    EXPECT_EQ(BuildCredentialToken(user.c_str(), std::string(24, 'p').c_str()).size(), 76u);
    EXPECT_EQ(BuildCredentialToken(user.c_str(), std::string(25, 'p').c_str()).size(), 80u);
}

TEST(DeviceTagValue, IsSixCapitalLetters) {
    ASSERT_EQ(std::strlen(kDeviceTag), 6u);
    for (const char c : kTag) EXPECT_TRUE(c >= 'A' && c <= 'Z') << c;
}

// The one device-tag check, with the bound of each caller: the tag test of every datagram takes
// option 43 of any length, the verdict of at most 39 bytes. A tag that comes in a longer option
// (its text ends at a zero byte, or decodes to the tag, a zero and more) is a compatible
// device's, listed and judged, and the verdict refuses it as a device-ID error.
struct TagBoundCase {
    const char* name;
    std::string data;  // option 43's data
    bool tagged;       // the tag test of every datagram
    bool judged;       // the verdict's check
};

class TagBoundTest : public ::testing::TestWithParam<TagBoundCase> {};

TEST_P(TagBoundTest, EachCallerItsBound) {
    const TagBoundCase& c = GetParam();
    std::vector<std::uint8_t> options = {DHCP_VENDER_SPEC,
                                         static_cast<std::uint8_t>(c.data.size())};
    options.insert(options.end(), c.data.begin(), c.data.end());
    options.push_back(DHCP_END_OPT);
    const OptionArea area = AreaWith(options);
    EXPECT_EQ(HasDeviceTag(area), c.tagged ? 1 : 0);
    // 255 is the largest length that an option's length byte can state, so this bound excludes
    // nothing and must agree with HasDeviceTag.
    EXPECT_EQ(CarriesDeviceTag(area, 255), c.tagged);
    EXPECT_EQ(CarriesDeviceTag(area, 39), c.judged);
}

// The length counts the encoded tag too and must not be below its 8 characters, or resize would
// cut the tag.
std::string TagThenZeros(std::size_t length) {
    std::string data = EncodedDeviceTag();
    data.resize(length, '\0');
    return data;
}

std::string EncodedTagWithTail(std::size_t tail) {
    std::string text = std::string(kDeviceTag) + '\0' + std::string(tail, 'x');
    // The encoder stops at the zero: encode the two parts' bytes by hand as one text.
    std::string encoded;
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Bytes missing from the last group count as zero bits and their characters become pads. With
    // a tail of 30 the text has 37 bytes, so the last group holds one byte and ends in "==".
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const unsigned b0 = static_cast<unsigned char>(text[i]);
        const unsigned b1 = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const unsigned b2 = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
        encoded += kAlphabet[b0 >> 2];
        encoded += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        encoded += i + 1 < text.size() ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        encoded += i + 2 < text.size() ? kAlphabet[b2 & 63] : '=';
    }
    return encoded;
}

// The bound applies to the option's encoded length. A tail of 20 gives 6 + 1 + 20 = 27 bytes, 36
// characters, within 39; a tail of 30 gives 37 bytes, 52 characters, beyond it. The runs of zeros
// test the exact edge, 39 against 40.
INSTANTIATE_TEST_SUITE_P(
    Bounds, TagBoundTest,
    ::testing::Values(TagBoundCase{"TheTagAlone", EncodedDeviceTag(), true, true},
                      TagBoundCase{"ZerosUpTo39Bytes", TagThenZeros(39), true, true},
                      TagBoundCase{"ZerosUpTo40Bytes", TagThenZeros(40), true, false},
                      TagBoundCase{"DecodedTailWithinTheBound", EncodedTagWithTail(20), true, true},
                      TagBoundCase{"DecodedTailBeyondTheBound", EncodedTagWithTail(30), true,
                                   false},
                      TagBoundCase{"AnotherTag", "T1RIRVJT", false, false},
                      TagBoundCase{"Empty", "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
