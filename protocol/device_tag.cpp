#include "protocol/device_tag.h"

#include <cstring>
#include <vector>

#include "protocol/bootp_message.h"
#include "protocol/wipe.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kPadMark = 64;
constexpr int kNotInAlphabet = -1;

int SymbolValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return kPadMark;
    return kNotInAlphabet;
}

}  // namespace

int Base64Encode(char* destination, const char* source) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    const std::size_t n = std::strlen(source);
    const std::size_t full = n - n % 3;
    char* out = destination;
    for (std::size_t i = 0; i < full; i += 3) {
        const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        *out++ = kAlphabet[b2 & 63];
    }
    if (n % 3 == 1) {
        const unsigned b0 = bytes[full];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[(b0 & 3) << 4];
        *out++ = '=';
        *out++ = '=';
    } else if (n % 3 == 2) {
        const unsigned b0 = bytes[full], b1 = bytes[full + 1];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = kAlphabet[(b1 & 15) << 2];
        *out++ = '=';
    }
    *out = '\0';
    return 0;
}

int Base64Decode(int& count, unsigned char* destination, const char* source) {
    count = 0;
    const std::size_t length = std::strlen(source);
    if (length % 4 != 0) return kBase64BadLength;

    // Decode into a scratch buffer first, so that a failure in a later group leaves the
    // destination untouched. 3 bytes per 4 characters: a source of L characters gives at most
    // 3 * L / 4 bytes.
    // On the stack for the texts of an option (every datagram's tag test decodes one); on the
    // heap for longer ones.
    unsigned char small[192];
    std::vector<unsigned char> large;
    unsigned char* decoded = small;
    if (length / 4 * 3 > sizeof small) {
        large.resize(length / 4 * 3);
        decoded = large.data();
    }
    std::size_t used = 0;
    const auto* chars = reinterpret_cast<const unsigned char*>(source);
    for (std::size_t group = 0; group < length; group += 4) {
        int s[4];
        for (int k = 0; k < 4; ++k) {
            s[k] = SymbolValue(chars[group + k]);
            if (s[k] == kNotInAlphabet) return kBase64BadCharacter;
        }
        if (s[0] == kPadMark || s[1] == kPadMark) break;
        decoded[used++] = static_cast<unsigned char>((s[0] << 2) | (s[1] >> 4));
        if (s[2] == kPadMark) break;
        decoded[used++] = static_cast<unsigned char>(((s[1] & 15) << 4) | (s[2] >> 2));
        if (s[3] == kPadMark) break;
        decoded[used++] = static_cast<unsigned char>(((s[2] & 3) << 6) | s[3]);
    }
    if (used > 0) std::memcpy(destination, decoded, used);
    count = static_cast<int>(used);
    return 0;
}

bool CarriesDeviceTag(const OptionArea& area, std::size_t longest) {
    // Option 43 wherever it stands among the options; one whose data would run past the area
    // counts as absent.
    char text[256] = {};  // up to 255 data bytes and a terminating zero
    int length = 0;
    if (!FindOption(DHCP_VENDER_SPEC, area, length, reinterpret_cast<std::uint8_t*>(text),
                    longest < sizeof text ? longest : sizeof text - 1))
        return false;
    unsigned char decoded[192] = {};  // at most 189 decoded bytes and a zero after them
    int count = 0;
    if (Base64Decode(count, decoded, text) != 0) return false;
    return std::strcmp(reinterpret_cast<const char*>(decoded), kDeviceTag) == 0;
}

int HasDeviceTag(const OptionArea& area) {
    return CarriesDeviceTag(area, 255) ? 1 : 0;
}

std::string EncodedDeviceTag() {
    char encoded[(sizeof kDeviceTag - 1 + 2) / 3 * 4 + 1] = {};
    Base64Encode(encoded, kDeviceTag);
    return encoded;
}

std::string BuildCredentialToken(const char* userName, const char* password) {
    std::string credentials = kDeviceTag;
    credentials += ':';
    credentials += userName;
    credentials += ':';
    credentials += password;
    std::string token((credentials.size() + 2) / 3 * 4 + 1, '\0');
    Base64Encode(token.data(), credentials.c_str());
    token.resize(std::strlen(token.c_str()));
    // The credential text holds the password in clear: wipe it before its memory is released.
    std::memset(credentials.data(), 0, credentials.size());
    return token;
}

void StoreCredentialToken(const char* userName, const char* password, char (&token)[kTextSize]) {
    std::string text = BuildCredentialToken(userName, password);
    std::memset(token, 0, sizeof token);
    if (text.size() < sizeof token) std::memcpy(token, text.data(), text.size());
    WipeText(text);
}
