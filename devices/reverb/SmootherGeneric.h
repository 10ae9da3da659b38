#pragma once

#include <cmath>

namespace RivedAre::Smoothing
{
// One-pole glide towards a target that snaps onto it once a step no longer moves the value.
template <typename T>
class SmootherGeneric
{
public:
    explicit SmootherGeneric (T timeMsToUse = T (100), T initialValue = T (1))
        : timeMs (timeMsToUse), current (initialValue), previous (initialValue)
    {
    }
    virtual ~SmootherGeneric() = default;

    virtual void init (double newSampleRate)
    {
        sampleRate = newSampleRate;
        coefficient = timeMs == T (0) ? T (1) : T (1) - std::exp (k / (T) (sampleRate * (double) timeMs * 0.001));
        previous = current == T (0) ? T (1) : -current;
    }

    // Returns whether the value changed.
    bool step (T target) noexcept { return step (target, coefficient); }

    // The coefficient of `steps` steps taken at once towards a fixed target: 1 - (1 - coefficient)^steps.
    T coefficientOver (int steps) const noexcept { return T (1) - std::pow (T (1) - coefficient, (T) steps); }

    // One step with the given coefficient (as coefficientOver gives it), settling as step() does.
    bool step (T target, T stepCoefficient) noexcept
    {
        const T next = (target - current) * stepCoefficient + current;
        if (next != previous)
        {
            previous = current;
            current = next;
            return true;
        }
        current = previous = target;
        return false;
    }

    void setCurrentValue (T value) noexcept { current = value; }
    T getCurrentValue() const noexcept { return current; }
    T getCoefficient() const noexcept { return coefficient; }
    T getTimeMs() const noexcept { return timeMs; }

    static constexpr T k = T (-4.605); // ln 0.01: 1 % of the distance is left after timeMs

private:
    double sampleRate = 44100.0;
    T timeMs;
    T coefficient = T (1);
    T current;
    T previous;
};
} // namespace RivedAre::Smoothing
