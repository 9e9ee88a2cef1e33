#pragma once
// What a row of the system's neighbour table says about a question to the link: the rule both
// platform sides apply to what they read, in plain C++ so that the unit tests hold it too.
//
// A row proves that a host holds the address only when a host confirmed it after the question
// began, or when the administrator fixed it. A row from before (the host answered a minute ago,
// then left) proves nothing, and neither does a row that the system keeps resolved without
// asking again.

#include <cstdint>

#include "platform/net.h"

struct NeighbourRow {
    enum class Kind {
        Absent,      // no row for the address on the interface
        Unresolved,  // being resolved, or given up: no hardware address that holds
        Resolved,    // a hardware address the system uses (reachable, stale, delay, probe)
        Permanent,   // set by the administrator
        NoArp,       // the link resolves nothing
    };
    Kind kind = Kind::Absent;
    // How long ago a host last confirmed the row, where the system says (Linux does).
    bool confirmedAgeKnown = false;
    std::uint32_t confirmedAgeMs = 0;
};

// Linux counts a row's ages in hundredths of a second, from a clock of a few milliseconds: two
// readings of one moment may differ by this much.
inline constexpr std::int64_t kConfirmationGrainMs = 20;

// `atStart`: the row just before the question; `now`: the row `elapsedMs` after that reading.
inline LinkHeard JudgeNeighbourRow(const NeighbourRow& atStart, const NeighbourRow& now,
                                   std::uint32_t elapsedMs) {
    using Kind = NeighbourRow::Kind;
    switch (now.kind) {
        case Kind::Permanent:
            return LinkHeard::Answered;
        case Kind::Resolved: {
            // A row that became resolved during the question was answered during it.
            if (atStart.kind != Kind::Resolved && atStart.kind != Kind::Permanent)
                return LinkHeard::Answered;
            if (!now.confirmedAgeKnown || !atStart.confirmedAgeKnown) return LinkHeard::Unasked;
            // The moment of the last confirmation as read then and as read now: a later one
            // means that a host confirmed the row again since the question began.
            const std::int64_t later = static_cast<std::int64_t>(atStart.confirmedAgeMs) +
                                       elapsedMs - static_cast<std::int64_t>(now.confirmedAgeMs);
            return later > kConfirmationGrainMs ? LinkHeard::Answered : LinkHeard::Unasked;
        }
        case Kind::Unresolved:
            return LinkHeard::Asking;
        case Kind::NoArp:
        case Kind::Absent:
            // The question made no row: whatever happened, the link was not seen to be asked.
            return LinkHeard::Unasked;
    }
    return LinkHeard::Unknown;
}
