#pragma once
// The one rule for an address that a camera may be given, for every road that hands one out:
// the setup form, the batch's walk and its form, the command line's --first and its plan, and
// the address that the test page suggests for a card beside the camera.
//
// Its steps, in order; the first that holds names the fault:
//  1. the text is no dotted quad of 1 to 3 digits a part (NotAnAddress);
//  2. its last part is 0: a network address (NetworkAddress);
//  3. its last part is 255: a broadcast address (BroadcastAddress);
//     -- the setup form's own refusals are these three (FormAddressFault), with its messages
//        IDS_NETWORK_ADDRESS for the first two and IDS_BROADCAST_ADDRESS for the third --
//  4. a part above 255 (PartTooLarge);
//  5. its first part is 0 (FirstPartZero);
//  6. 127.x.x.x, a loopback address (Loopback);
//  7. 224 and above, a multicast or reserved address (Multicast);
//  8. where a subnet is given: the subnet's network or broadcast address (SubnetNetwork,
//     SubnetBroadcast);
//  9. where the PC's addresses can be asked: one of them (ThisPc).

#include <cstddef>
#include <cstdint>
#include <functional>

enum class AddressFault {
    None,
    NotAnAddress,
    NetworkAddress,
    BroadcastAddress,
    PartTooLarge,
    FirstPartZero,
    Loopback,
    Multicast,
    SubnetNetwork,
    SubnetBroadcast,
    ThisPc,
};

// What the later steps may ask besides the address itself.
struct CameraAddressContext {
    // The subnet's mask (a number, most significant part first), when one is given: 0, none.
    std::uint32_t subnetMask = 0;
    // True when the address (four bytes, network order) is one of this PC's: empty, not asked.
    std::function<bool(const std::uint8_t* address)> isOwnAddress;
};

// The setup form's steps alone (1 to 3): what the form refuses, and no more.
AddressFault FormAddressFault(const char* text);
// The whole rule.
AddressFault CameraAddressFault(const char* text, const CameraAddressContext& context);
// The whole rule for an address as a number (steps 1 and 4 cannot fail then).
AddressFault CameraAddressFault(std::uint32_t address, const CameraAddressContext& context);

// The network of a camera behind a relay agent: the agent's address (`giaddr`) under the
// settings file's mask, else /24. A camera there can only be given an address in it: a reply
// with any other address would reach it through the agent, but the camera could then reach
// nobody.
struct RelayNetwork {
    std::uint32_t network = 0;  // most significant part first
    std::uint32_t mask = 0;
};
// False when `relay` is no dotted quad. `subnetMask` as ReadSubnetMask gives it ("", "0.0.0.0"
// or no usable mask: /24).
bool RelayNetworkOf(const char* relay, const char* subnetMask, RelayNetwork& network);
// True when `address` (a dotted quad) lies in `network`.
bool InRelayNetwork(const char* address, const RelayNetwork& network);
// "10.20.3.0/24": the network as the messages name it. `size` of at least 19.
void RelayNetworkText(const RelayNetwork& network, char* text, std::size_t size);
// Fills the %s of `format` (a text of the string table) in order with up to three texts, cut
// to `size`: the network rule's messages.
void FormatNetworkMessage(const char* format, const char* first, const char* second,
                          const char* third, char* text, std::size_t size);
