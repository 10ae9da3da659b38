#pragma once

// The plug-ins the harness hosts, as a host loads them: the built Kinora Vastel VST3 (KV_VST3_BUNDLE)
// at its parameter defaults or with the welcome preset it loads at start-up, and Debian's Dragonfly
// Hall Reverb (LV2). Also the host's side of an audio card: noise in, a play head, and a thread
// that wakes once per block period.
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

namespace hostbench
{

enum class Peer
{
    kinoraDefault,
    kinoraWelcome,
    dragonflyHall
};

const char* nameOf (Peer peer);
bool parsePeer (const juce::String& text, Peer& peer);
bool isKinora (Peer peer);

// Writes Kinora Vastel's preferences with the tutorial seen or not; a running instance reads them
// again within a second.
void setTutorialShown (bool shown);

// Message thread. Loads, lays out for stereo in and out and prepares; null with `error` set on failure.
std::unique_ptr<juce::AudioPluginInstance> loadPeer (Peer peer, double sampleRate, int blockSize, juce::String& error);

// The parameter a Kinora Vastel instance knows by this ID, as its host sees it; null when absent.
juce::AudioProcessorParameter* findKinoraParameter (juce::AudioPluginInstance& instance, const char* id);

// Runs the function on the message thread and waits for its result.
template <typename Function>
auto onMessageThread (Function function)
{
    using Result = std::invoke_result_t<Function&>;
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        return function();

    std::packaged_task<Result()> task (std::move (function));
    auto result = task.get_future();
    juce::MessageManager::callAsync ([&task] { task(); });
    return result.get();
}

// Message thread. Starts the host's own JUCE timer thread, so that it runs before any plug-in loads
// and counts as the host's (each plug-in carries a JUCE, and a timer thread, of its own).
void startHostTimerThread();

// A host's transport at 120 bpm in 4/4, playing and moved on by every block, or stopped where it is.
class SteadyPlayHead : public juce::AudioPlayHead
{
public:
    explicit SteadyPlayHead (double rate) : sampleRate (rate) {}
    juce::Optional<PositionInfo> getPosition() const override;
    void advance (int numSamples) noexcept
    {
        if (playing.load())
            samples += numSamples;
    }
    void setPlaying (bool shouldPlay) noexcept { playing = shouldPlay; }

private:
    std::atomic<juce::int64> samples { 0 };
    std::atomic<bool> playing { true };
    const double sampleRate;
};

// Optional work on the audio thread around each block: `before` sees the input (and may change it,
// or set parameters as a host's automation does), `after` sees the output. Neither may allocate.
struct BlockHooks
{
    std::function<void (juce::AudioBuffer<float>&)> before, after;
};

using NoiseTable = std::shared_ptr<const juce::AudioBuffer<float>>;

// Stereo white noise at about -15 dBFS RMS, four seconds of it (1.46 MiB at 48 kHz).
NoiseTable makeNoise (double sampleRate, int seed);

// Noise in, one block at a time, to one instance.
class AudioFeed
{
public:
    // A table of its own, from the seed.
    AudioFeed (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int seed);
    // A table shared with other feeds (its length at least two blocks).
    AudioFeed (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, NoiseTable sharedNoise);
    void processBlock();
    int getBlockSize() const noexcept { return blockSize; }
    // The host's transport plays (the default) or stands still.
    void setTransportPlaying (bool shouldPlay) noexcept { playHead.setPlaying (shouldPlay); }
    // Before the first block.
    void setHooks (BlockHooks hooksToUse) { hooks = std::move (hooksToUse); }

private:
    juce::AudioPluginInstance& instance;
    int blockSize;
    NoiseTable noise;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
    SteadyPlayHead playHead;
    BlockHooks hooks;
};

// An audio card's thread: wakes at every block period (on an absolute schedule, as a card's interrupt
// paces it) and processes one block.
class PacedAudio
{
public:
    PacedAudio (juce::AudioPluginInstance& instance, const char* threadName, double sampleRate, int blockSize, int seed);
    ~PacedAudio();

    void start();
    void stop();
    // Before start().
    void setHooks (BlockHooks hooks) { feed.setHooks (std::move (hooks)); }

    // The thread's kernel ID once it runs, else 0.
    int threadId() const noexcept { return tid.load(); }
    juce::int64 blocksProcessed() const noexcept { return blocks.load(); }
    // Blocks that started a whole period or more late.
    juce::int64 lateBlocks() const noexcept { return late.load(); }

private:
    void run();

    AudioFeed feed;
    const char* name;
    double periodNs;
    std::thread thread;
    std::atomic<bool> running { false };
    std::atomic<int> tid { 0 };
    std::atomic<juce::int64> blocks { 0 }, late { 0 };
};

} // namespace hostbench
