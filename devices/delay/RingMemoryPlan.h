#pragma once

#include <algorithm>

// What one line's or tape's memory is doing from block to block, as a small state machine:
//
//   steady ──(its reach has needed at most half of it for long enough)──► shrinkDue
//   shrinkDue ──(the ring idle: less memory asked for)──► shrinking
//   shrinkDue ──(the reach needs more than half again, or nothing less would do)──► steady
//   shrinking ──(moved into it, the worker could not map it, or the reach outgrew it)──► steady
//
// Growth has no state of its own: a reach beyond what the ring holds or moves into asks for more at
// any block, and the ring and its request carry the rest. The device asks the plan at each block
// boundary and tells it what happened; the plan keeps the quiet time and the shrink's target.
class RingMemoryPlan
{
public:
    enum class Phase
    {
        steady,
        shrinkDue,
        shrinking,
    };

    Phase getPhase() const noexcept { return phase; }
    bool isShrinking() const noexcept { return phase == Phase::shrinking; }

    // Block start: what the reach wants and what the ring holds. Memory that is kept never counts as
    // quiet. True while the ring needs a look at this block (a shrink due or under way).
    bool observe (int wanted, int holds, bool kept, int numSamples, int quietNeeded) noexcept
    {
        if (phase == Phase::shrinking)
            return true;

        if (! kept && 2 * (long long) wanted <= holds)
        {
            quiet = std::min (quiet + numSamples, quietNeeded);
            longest = std::max (longest, wanted);
            phase = quiet >= quietNeeded ? Phase::shrinkDue : Phase::steady;
            return phase == Phase::shrinkDue;
        }

        quiet = 0;
        longest = 0;
        phase = Phase::steady;
        return false;
    }

    // A shrink under way that the reach has outgrown: it is to be called off.
    bool isOutgrownBy (int wanted) const noexcept { return phase == Phase::shrinking && wanted > target; }

    // shrinking → steady.
    void endShrink() noexcept
    {
        target = 0;
        phase = Phase::steady;
    }

    // shrinkDue, with the ring idle → shrinking, or back to steady where nothing less than it holds
    // would do. Returns the memory to ask for, or 0.
    int beginShrink (int holds) noexcept
    {
        target = longest < holds ? longest : 0;
        quiet = 0;
        longest = 0;
        phase = target > 0 ? Phase::shrinking : Phase::steady;
        return target;
    }

private:
    Phase phase = Phase::steady;
    int quiet = 0;   // samples since the reach last needed more than half
    int longest = 0; // the most memory the reach needed meanwhile
    int target = 0;  // the memory a shrink under way moves into
};
