/*
 * Walks a subnet upwards from a first address and hands out the addresses that the rules and the
 * address check allow. OpenAddressWalk sets the bounds and must come first. Candidates then pass
 * through the check into the sorted ready list, or into the in-use list, and TakeNextAddress hands
 * out the lowest ready one. A run can instead pair NextWalkCandidate with NoteWalkCheck to do the
 * checking itself, and HandBackAddress returns an address to the ready list. PlanAddresses does a
 * whole batch on a walk of its own.
 */
#include "setup/batch_plan.h"

#include <algorithm>
#include <cstring>

#include "setup/camera_address.h"
#include "setup/settings_file.h"

namespace {

constexpr std::uint32_t kClassCMask = 0xFFFFFF00u;  // the range when no mask is given: /24

std::uint32_t AddressValue(const std::uint8_t bytes[4]) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

void AddressBytes(std::uint32_t value, std::uint8_t bytes[4]) {
    for (int part = 0; part < 4; ++part)
        bytes[part] = static_cast<std::uint8_t>(value >> (24 - 8 * part));
}

void FillBatchAddress(std::uint32_t value, AddressUse use, BatchAddress& address) {
    std::uint8_t bytes[4];
    AddressBytes(value, bytes);
    // Cleared first, so that nothing of a longer earlier text stays behind a shorter one.
    std::memset(address.text, 0, sizeof address.text);
    AddressText(bytes, address.text);
    address.use = use;
}

// The camera address rule, with the settings file's subnet where it gives one and the PC's
// addresses.
bool IsSkipped(const AddressWalk& walk, std::uint32_t value) {
    const std::uint32_t mask = walk.maskGiven ? ~(walk.network ^ walk.broadcast) : 0;
    return CameraAddressFault(value, {mask, walk.isOwnAddress}) != AddressFault::None;
}

// The next address the rules allow, before the check; the walk moves past it. False once the
// subnet's last address has been looked at.
bool NextCandidate(AddressWalk& walk, std::uint32_t& value) {
    while (!walk.ended) {
        const std::uint32_t candidate = walk.next;
        // The broadcast address may be 255.255.255.255: stop there rather than wrap to 0.
        if (candidate == walk.broadcast)
            walk.ended = true;
        else
            ++walk.next;
        if (IsSkipped(walk, candidate)) continue;
        value = candidate;
        return true;
    }
    return false;
}

bool ValueBelow(const AddressWalk::Ready& ready, std::uint32_t value) {
    return ready.value < value;
}

bool IsReady(const AddressWalk& walk, std::uint32_t value) {
    // The binary search relies on the list being sorted by value, which AddReady keeps by
    // inserting in place.
    const auto at = std::lower_bound(walk.ready.begin(), walk.ready.end(), value, ValueBelow);
    return at != walk.ready.end() && at->value == value;
}

void AddReady(AddressWalk& walk, std::uint32_t value, AddressUse use) {
    const auto at = std::lower_bound(walk.ready.begin(), walk.ready.end(), value, ValueBelow);
    walk.ready.insert(at, {value, use});
}

}  // namespace

AddressCheck CheckOnCameraCard(int cameraInterface) {
    return [cameraInterface](const char* address) {
        return CheckAddressUse(address, cameraInterface);
    };
}

PlanRefusal OpenAddressWalk(const BatchRangeInputs& inputs, AddressWalk& walk) {
    walk = AddressWalk{};
    // Ended until the first address has parsed, so a refused walk yields no candidates.
    walk.ended = true;
    walk.isOwnAddress = inputs.isOwnAddress;
    std::uint8_t first[4];
    if (!ParseAddress(inputs.firstAddress, first)) return PlanRefusal::InvalidFirstAddress;

    std::uint32_t mask = kClassCMask;
    std::uint8_t maskBytes[4];
    // An unusable or all-zero mask is not an error: the /24 stays and maskGiven remains false.
    if (IsUsableSubnetMask(inputs.subnetMask) && ParseAddress(inputs.subnetMask, maskBytes) &&
        AddressValue(maskBytes) != 0) {
        mask = AddressValue(maskBytes);
        walk.maskGiven = true;
    }
    walk.first = AddressValue(first);
    walk.next = walk.first;
    walk.network = walk.next & mask;
    walk.broadcast = walk.network | ~mask;
    walk.ended = false;
    return PlanRefusal::None;
}

bool PrepareNextAddress(AddressWalk& walk, const AddressCheck& check) {
    // An address already waiting is enough, so calling this again before a take neither checks
    // anything nor moves the walk.
    if (!walk.ready.empty()) return true;
    std::uint32_t value = 0;
    while (NextCandidate(walk, value)) {
        AddressUse use = AddressUse::Unchecked;
        if (check) {
            BatchAddress asked{};
            FillBatchAddress(value, AddressUse::Unchecked, asked);
            use = check(asked.text);
        }
        if (use == AddressUse::InUse) {
            walk.inUse.emplace_back();
            FillBatchAddress(value, use, walk.inUse.back());
            continue;
        }
        AddReady(walk, value, use);
        return true;
    }
    return false;
}

bool TakeNextAddress(AddressWalk& walk, const AddressCheck& check, BatchAddress& address) {
    if (!PrepareNextAddress(walk, check)) {
        address = BatchAddress{};
        return false;
    }
    FillBatchAddress(walk.ready.front().value, walk.ready.front().use, address);
    // Erased only after its value and verdict have been copied out, since front() refers to this
    // element.
    walk.ready.erase(walk.ready.begin());
    return true;
}

bool NextWalkCandidate(AddressWalk& walk, BatchAddress& candidate) {
    std::uint32_t value = 0;
    if (!NextCandidate(walk, value)) return false;
    FillBatchAddress(value, AddressUse::Unchecked, candidate);
    return true;
}

void NoteWalkCheck(AddressWalk& walk, const BatchAddress& candidate, AddressUse use) {
    std::uint8_t bytes[4];
    if (!ParseAddress(candidate.text, bytes)) return;
    const std::uint32_t value = AddressValue(bytes);
    if (use == AddressUse::InUse) {
        walk.inUse.emplace_back();
        FillBatchAddress(value, use, walk.inUse.back());
        return;
    }
    // The ready list holds each value once, so noting a waiting address again cannot give it to
    // two cameras.
    if (!IsReady(walk, value)) AddReady(walk, value, use);
}

bool HandBackAddress(AddressWalk& walk, const BatchAddress& address) {
    std::uint8_t bytes[4];
    if (!ParseAddress(address.text, bytes)) return false;
    const std::uint32_t value = AddressValue(bytes);
    // Only an address the walk has already passed can have come from it; the skipped ones never
    // did (nor one found in use), and one still ready is not out.
    const bool passed = walk.ended || value < walk.next;
    // Written as a value below next because next itself has not been looked at yet; once the walk
    // has ended, next stays on the broadcast address and the comparison no longer serves.
    if (value < walk.first || value > walk.broadcast || !passed || IsSkipped(walk, value))
        return false;
    if (address.use == AddressUse::InUse || IsReady(walk, value)) return false;
    for (const BatchAddress& skipped : walk.inUse)
        if (std::strcmp(skipped.text, address.text) == 0) return false;
    // Sorted in by value: with .53 waiting, a returned .50 goes in front and is taken next.
    AddReady(walk, value, address.use);
    return true;
}

AddressPlan PlanAddresses(const BatchRangeInputs& inputs, int cameras, const AddressCheck& check) {
    AddressPlan plan{};
    AddressWalk walk;
    plan.refusal = OpenAddressWalk(inputs, walk);
    if (plan.refusal != PlanRefusal::None) return plan;
    for (int camera = 0; camera < cameras; ++camera) {
        PlannedAddress planned{camera, {}};
        if (!TakeNextAddress(walk, check, planned.address)) {
            plan.refusal = PlanRefusal::NotEnoughAddresses;
            // Addresses already found stay in the plan: five cameras with room for three give a
            // fit of 3 along with the refusal.
            break;
        }
        plan.addresses.push_back(planned);
    }
    plan.fit = static_cast<int>(plan.addresses.size());
    plan.inUse = walk.inUse;
    return plan;
}

AddressPlan PlanAddressesUnchecked(const BatchRangeInputs& inputs, int cameras) {
    return PlanAddresses(inputs, cameras, AddressCheck{});
}
