#pragma once
// The addresses of a batch setup: the checked cameras in the list's order, each given the next
// address from the first one upwards, never leaving the first address's subnet (the settings
// file's mask, else /24). Skipped, never handed out:
// - an address that the camera address rule refuses (setup/camera_address.h), with the settings
//   file's subnet when it gives a mask, and this PC's addresses;
// - an address the address check finds in use (kept in a list, for the summary).
// No I/O here: the PC's addresses and the address check come in as callbacks, so the form can
// plan before anything is sent and the run can check each address when its turn comes.

#include <cstdint>
#include <functional>
#include <vector>

#include "check/address_check.h"
#include "protocol/bootp_message.h"

// True when `address` (four bytes, network order) is one of this PC's addresses.
using PcAddressTest = std::function<bool(const std::uint8_t* address)>;
// The address check of one address, given as a dotted quad: in use, free, or not possible.
using AddressCheck = std::function<AddressUse(const char* addressText)>;
// CheckAddressUse, asking the card the camera was heard on (0: not known).
AddressCheck CheckOnCameraCard(int cameraInterface);

// Where the addresses come from.
struct BatchRangeInputs {
    const char* firstAddress;  // the form's first address, a dotted quad
    // The settings file's mask as ReadSubnetMask gives it. "", "0.0.0.0" or any text that is no
    // usable mask: none, and the range is the first address's /24.
    const char* subnetMask;
    PcAddressTest isOwnAddress;  // empty: no address is taken for the PC's own
};

enum class PlanRefusal {
    None,
    InvalidFirstAddress,  // the first address is no dotted quad of parts 0 to 255
    NotEnoughAddresses,   // the subnet ends first; the plan's `fit` says how many cameras fit
};

// An address handed out, and what the check said of it.
struct BatchAddress {
    char text[kTextSize];  // dotted quad
    AddressUse use;        // Free, or Unchecked (no check possible, or none was asked)
};

// The walk through the range, one address at a time, for a run that checks each address when
// its camera comes near. The addresses only go upwards; one handed back (its camera failed) goes
// to the next camera before any new one.
struct AddressWalk {
    std::uint32_t first;    // the first address, as a number
    std::uint32_t next;     // the next address to look at
    std::uint32_t network;  // the subnet's first and last addresses
    std::uint32_t broadcast;
    bool maskGiven;  // the settings file gives the mask
    bool ended;      // every address up to the subnet's end has been looked at
    PcAddressTest isOwnAddress;
    struct Ready {
        std::uint32_t value;
        AddressUse use;
    };
    std::vector<Ready> ready;         // checked (or handed back), not yet handed out; lowest first
    std::vector<BatchAddress> inUse;  // skipped as in use, in the order found
};

// Starts a walk at the first address. None, or InvalidFirstAddress (the walk then holds no
// address).
PlanRefusal OpenAddressWalk(const BatchRangeInputs& inputs, AddressWalk& walk);
// Makes sure the next camera's address is ready: when none is, the candidates from the walk's
// position are asked of `check` in order, one at a time, until one is not in use. An empty
// `check` asks nothing and takes each candidate as unchecked. False at the subnet's end.
bool PrepareNextAddress(AddressWalk& walk, const AddressCheck& check);
// The next camera's address: the lowest ready one, else as PrepareNextAddress finds it. False
// at the subnet's end (`address` is then cleared).
bool TakeNextAddress(AddressWalk& walk, const AddressCheck& check, BatchAddress& address);
// For a run that checks several addresses side by side: the next candidate the rules allow, in
// order, not yet checked (the walk moves past it). False at the subnet's end.
bool NextWalkCandidate(AddressWalk& walk, BatchAddress& candidate);
// What the check said of a candidate: one in use is kept for the summary, any other is ready to
// be handed out. The run notes the candidates in the order they were taken, so that the cameras
// get the addresses a check one at a time would have given them.
void NoteWalkCheck(AddressWalk& walk, const BatchAddress& candidate, AddressUse use);
// Hands back an address taken from this walk and not given to a camera: the next take gives it
// out again, without asking the check again. False for a text that is no address of the range.
bool HandBackAddress(AddressWalk& walk, const BatchAddress& address);

// One camera's address in a plan.
struct PlannedAddress {
    int camera;  // the position among the checked cameras, from 0
    BatchAddress address;
};

struct AddressPlan {
    PlanRefusal refusal;
    int fit;  // how many of the cameras have an address (all when the plan is not refused)
    std::vector<PlannedAddress> addresses;  // one per camera that fits, in order
    std::vector<BatchAddress> inUse;        // skipped as in use, lowest first
};

// The addresses of `cameras` cameras at once, each candidate asked of `check` in order and only
// while a camera still wants an address.
AddressPlan PlanAddresses(const BatchRangeInputs& inputs, int cameras, const AddressCheck& check);
// The same without the check, so nothing is sent: the form's answer to "do they all fit?".
AddressPlan PlanAddressesUnchecked(const BatchRangeInputs& inputs, int cameras);
