// The site plan of the command line on arbitrary files: a plan read is a list of cameras with
// a MAC as the device list shows it and a usable address, none twice, each on a line of the
// file, with the separator the file shows; the same cameras written back as a plan of quoted
// fields, with ',' and with ';', read as the same list; a plan refused is left empty, with one
// line of message that no terminal would take for an escape.
//
// Input: one byte whose low bit says whether --first names the addresses, then the file's bytes.

#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "cli/site_plan.h"
#include "fuzz/fuzz_support.h"
#include "protocol/bootp_message.h"
#include "setup/settings_file.h"

namespace {

bool IsListedMac(const char* mac) {
    if (std::strlen(mac) != 17) return false;
    for (int i = 0; i < 17; ++i) {
        const char c = mac[i];
        if (i % 3 == 2 ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The cameras of `plan` as a spreadsheet would save them: a header, then each field quoted.
std::string WrittenBack(const SitePlan& plan, bool firstGiven, char separator) {
    std::string text =
        firstGiven ? "\"MAC\"\r\n" : std::string("\"MAC\"") + separator + "\"IP\"\r\n";
    for (const PlanEntry& entry : plan.entries) {
        text += std::string("\"") + entry.mac + "\"";
        if (!firstGiven) text += separator + std::string("\"") + entry.address + "\"";
        text += "\r\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool firstGiven = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    SitePlan plan;
    PlanFault fault;
    plan.entries.push_back({});
    plan.separator = ';';
    if (!ParseSitePlan(text, firstGiven, plan, fault)) {
        FUZZ_CHECK(plan.entries.empty(), "a refused plan kept %zu entries", plan.entries.size());
        FUZZ_CHECK(plan.separator == '\0', "a refused plan kept separator %02X", plan.separator);
        FUZZ_CHECK(!fault.message.empty());
        for (char c : fault.message) {
            const auto byte = static_cast<unsigned char>(c);
            FUZZ_CHECK(byte >= 0x20 && byte != 0x7F, "control byte %02X in the message", byte);
        }
        FUZZ_CHECK(fault.line >= 0);
        return 0;
    }
    FUZZ_CHECK(!plan.entries.empty() && plan.entries.size() <= kMaxPlanCameras);
    FUZZ_CHECK(plan.separator == '\0' || plan.separator == ',' || plan.separator == ';',
               "separator %02X", plan.separator);
    FUZZ_CHECK(plan.separator == '\0' || text.find(plan.separator) != std::string_view::npos,
               "separator '%c' that the file does not hold", plan.separator);
    std::set<std::string> macs, addresses;
    int lastLine = 0;
    for (const PlanEntry& entry : plan.entries) {
        FUZZ_CHECK(std::memchr(entry.mac, '\0', sizeof entry.mac) != nullptr);
        FUZZ_CHECK(std::memchr(entry.address, '\0', sizeof entry.address) != nullptr);
        FUZZ_CHECK(IsListedMac(entry.mac), "MAC '%s'", entry.mac);
        FUZZ_CHECK(macs.insert(entry.mac).second, "MAC %s twice", entry.mac);
        FUZZ_CHECK(entry.line > lastLine, "line %d after %d", entry.line, lastLine);
        lastLine = entry.line;
        if (firstGiven) {
            FUZZ_CHECK(entry.address[0] == '\0', "an address '%s' with --first", entry.address);
            continue;
        }
        AddressParts parts{};
        FUZZ_CHECK(IsDottedQuad(entry.address) == 1 && SplitAddress(entry.address, parts),
                   "address '%s'", entry.address);
        FUZZ_CHECK(parts.value[0] != 0 && parts.value[3] != 0 && parts.value[3] != 255,
                   "address '%s' handed out", entry.address);
        FUZZ_CHECK(addresses.insert(entry.address).second, "address %s twice", entry.address);
    }
    for (const char separator : {',', ';'}) {
        const std::string written = WrittenBack(plan, firstGiven, separator);
        SitePlan again;
        PlanFault againFault;
        FUZZ_CHECK(ParseSitePlan(written, firstGiven, again, againFault), "written back: %d: %s",
                   againFault.line, againFault.message.c_str());
        FUZZ_CHECK(again.entries.size() == plan.entries.size());
        for (std::size_t i = 0; i < plan.entries.size(); ++i) {
            FUZZ_CHECK(std::strcmp(again.entries[i].mac, plan.entries[i].mac) == 0 &&
                           std::strcmp(again.entries[i].address, plan.entries[i].address) == 0,
                       "written back, entry %zu reads %s,%s", i, again.entries[i].mac,
                       again.entries[i].address);
        }
        FUZZ_CHECK(again.separator == (firstGiven ? '\0' : separator));
    }
    return 0;
}
