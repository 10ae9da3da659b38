/*
 * Loads one of the peer plug-ins, either the VST3 found through KV_VST3_BUNDLE or an LV2 reverb,
 * then sets it to stereo in and out and prepares it at the given rate and block size. AudioFeed
 * drives one instance block by block from a table of stereo noise and hands it a SteadyPlayHead,
 * whose sample count it moves on after each block. PacedAudio runs such a feed on a thread of its
 * own, sleeping to absolute deadlines one block period apart. Before loading the VST3, the welcome
 * preset file and the preferences file in its data folder are written, so the instance starts in a
 * known state.
 */
#include "HostedPeers.h"

#include "ProcStats.h"

#include <time.h>

namespace hostbench
{

namespace
{
constexpr const char* dragonflyHallName = "Dragonfly Hall Reverb";
constexpr const char* dragonflyHallUri = "https://github.com/michaelwillis/dragonfly-reverb";

juce::File dataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Lumora Audio/Kinora Vastel");
}

juce::File welcomePresetFile() { return dataFolder().getChildFile ("Presets/All/Welcome to Kinora Vastel.kval"); }

// Kinora Vastel loads the welcome preset at start-up and installs the shipped one where the file is
// missing; an empty file in its place is kept and loads nothing, so the instance keeps its defaults.
void arrangeWelcomePreset (bool wanted)
{
    auto file = welcomePresetFile();
    // When the preset is wanted, only an empty placeholder left by an earlier run is removed, so
    // the plug-in installs its shipped preset again; a real preset file is left alone.
    if (wanted)
    {
        if (file.existsAsFile() && file.getSize() == 0)
            file.deleteFile();
        return;
    }

    file.getParentDirectory().createDirectory();
    // An existing empty file is not rewritten; any other file, or none, becomes an empty one.
    if (! file.existsAsFile() || file.getSize() != 0)
        file.replaceWithText ({});
}

std::unique_ptr<juce::AudioPluginInstance> createKinora (double sampleRate, int blockSize, juce::String& error)
{
    const juce::File bundle (juce::SystemStats::getEnvironmentVariable ("KV_VST3_BUNDLE", {}));
    if (! bundle.exists())
    {
        error = "no VST3 bundle at KV_VST3_BUNDLE (" + bundle.getFullPathName() + ")";
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // Only the first description in the bundle is used, whatever else the bundle lists.
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "the VST3 bundle holds no plug-in";
        return {};
    }
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> createDragonflyHall (double sampleRate, int blockSize, juce::String& error)
{
    // The format keeps the LV2 world every instance refers to.
    static juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, dragonflyHallUri);
    // The lookup by URI can list several plug-ins, so the one wanted is picked by its name.
    for (auto* description : found)
        if (description->name == dragonflyHallName)
            return format.createInstanceFromDescription (*description, sampleRate, blockSize, error);

    error = juce::String (dragonflyHallName) + " (LV2) is not installed (Debian package dragonfly-reverb-lv2)";
    return {};
}
} // namespace

// The preferences file is replaced whole and holds only this one property afterwards.
void setTutorialShown (bool shown)
{
    const auto folder = dataFolder();
    folder.createDirectory();
    juce::ValueTree preferences ("preferences");
    preferences.setProperty ("tutorial_shown", shown, nullptr);
    juce::MemoryOutputStream data;
    preferences.writeToStream (data);
    folder.getChildFile ("settings.pref").replaceWithData (data.getData(), data.getDataSize());
}

void startHostTimerThread()
{
    // Starting a timer brings JUCE's timer thread into being now. The timer is stopped at once, so
    // its callback never runs.
    struct Nothing : juce::Timer
    {
        void timerCallback() override {}
    } nothing;
    nothing.startTimer (1000);
    nothing.stopTimer();
}

const char* nameOf (Peer peer)
{
    switch (peer)
    {
        case Peer::kinoraDefault: return "kinora-default";
        case Peer::kinoraWelcome: return "kinora-welcome";
        case Peer::dragonflyHall: return "dragonfly-hall";
    }
    return "";
}

bool parsePeer (const juce::String& text, Peer& peer)
{
    for (auto candidate : { Peer::kinoraDefault, Peer::kinoraWelcome, Peer::dragonflyHall })
    {
        if (text == nameOf (candidate))
        {
            peer = candidate;
            return true;
        }
    }
    return false;
}

// Every peer but dragonflyHall is taken to be the VST3.
bool isKinora (Peer peer) { return peer != Peer::dragonflyHall; }

std::unique_ptr<juce::AudioPluginInstance> loadPeer (Peer peer, double sampleRate, int blockSize, juce::String& error)
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    if (isKinora (peer))
    {
        arrangeWelcomePreset (peer == Peer::kinoraWelcome);
        instance = createKinora (sampleRate, blockSize, error);
    }
    else
    {
        instance = createDragonflyHall (sampleRate, blockSize, error);
    }

    if (instance == nullptr)
    {
        // Keeps an error the format gave, and gives a generic one only where the format left it
        // empty.
        if (error.isEmpty())
            error = juce::String ("could not load ") + nameOf (peer);
        return {};
    }

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout is set first, then the rate and block size, and prepareToPlay comes last with the
    // same figures.
    instance->setBusesLayout (stereo);
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::AudioProcessorParameter* findKinoraParameter (juce::AudioPluginInstance& instance, const char* id)
{
    // A VST3 host knows a parameter by the hash of its string ID, kept positive.
    const auto hostId = juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == hostId)
                return parameter;
    return nullptr;
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> SteadyPlayHead::getPosition() const
{
    // At 48000 Hz, a position of 120000 samples is 2.5 s, which is 5 quarters at 120 bpm, so the
    // last bar start is floor(5 / 4) * 4 = 4.
    constexpr double bpm = 120.0;
    const auto position = samples.load();
    const auto quarters = (double) position / sampleRate * bpm / 60.0;

    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / sampleRate);
    info.setPpqPosition (quarters);
    info.setPpqPositionOfLastBarStart (std::floor (quarters / 4.0) * 4.0);
    info.setIsPlaying (playing.load());
    return info;
}

NoiseTable makeNoise (double sampleRate, int seed)
{
    // Four seconds of two-channel noise in [-0.3, 0.3), which is 192000 samples at 48000 Hz. The
    // same seed always gives the same table.
    auto noise = std::make_shared<juce::AudioBuffer<float>> (2, (int) sampleRate * 4);
    juce::Random random (seed);
    for (int ch = 0; ch < noise->getNumChannels(); ++ch)
        for (int i = 0; i < noise->getNumSamples(); ++i)
            noise->setSample (ch, i, random.nextFloat() * 0.6f - 0.3f);
    return noise;
}

AudioFeed::AudioFeed (juce::AudioPluginInstance& instanceToFeed, double sampleRate, int blockSizeToUse, int seed)
    : AudioFeed (instanceToFeed, sampleRate, blockSizeToUse, makeNoise (sampleRate, seed))
{
}

AudioFeed::AudioFeed (juce::AudioPluginInstance& instanceToFeed, double sampleRate, int blockSizeToUse, NoiseTable sharedNoise)
    : instance (instanceToFeed),
      blockSize (blockSizeToUse),
      noise (std::move (sharedNoise)),
      buffer (juce::jmax (2, juce::jmax (instanceToFeed.getTotalNumInputChannels(), instanceToFeed.getTotalNumOutputChannels())),
              blockSizeToUse),
      playHead (sampleRate)
{
    // The table must hold at least two blocks, or the wrap in processBlock could start a read past
    // its end.
    jassert (noise != nullptr && noise->getNumChannels() >= 2 && noise->getNumSamples() >= 2 * blockSize);
    instance.setPlayHead (&playHead);
}

void AudioFeed::processBlock()
{
    // Clearing first zeroes any channels past the two that are filled with noise.
    buffer.clear();
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, *noise, ch, position, blockSize);
    // The read start moves on only while a whole next block still fits. With 192000 samples and
    // 512-sample blocks, a start of 190976 moves on to 191488, whose block ends exactly at the
    // table's end, and the start after it wraps to 0.
    position = position + 2 * blockSize <= noise->getNumSamples() ? position + blockSize : 0;

    midi.clear();
    // Both hooks are optional: before sees the noise input, and after sees what the plug-in wrote.
    if (hooks.before)
        hooks.before (buffer);
    instance.processBlock (buffer, midi);
    if (hooks.after)
        hooks.after (buffer);
    // Advanced after processing, so the plug-in sees the position at the start of its own block.
    playHead.advance (blockSize);
}

//==============================================================================
PacedAudio::PacedAudio (juce::AudioPluginInstance& instance, const char* threadName, double sampleRate, int blockSize, int seed)
    : feed (instance, sampleRate, blockSize, seed), name (threadName), periodNs (1.0e9 * blockSize / sampleRate)
{
}

PacedAudio::~PacedAudio() { stop(); }

void PacedAudio::start()
{
    // A second start does nothing. The wait for the thread's ID means tid is valid once start
    // returns.
    if (running.exchange (true))
        return;
    thread = std::thread ([this] { run(); });
    while (tid.load() == 0)
        std::this_thread::yield();
}

void PacedAudio::stop()
{
    // Only the call that clears running joins the thread, so stop can be called again, as the
    // destructor does.
    if (! running.exchange (false))
        return;
    thread.join();
    tid = 0;
}

void PacedAudio::run()
{
    nameCurrentThread (name);
    tid = currentThreadId();

    auto toNs = [] (const timespec& t) { return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec; };
    auto toTimespec = [] (double ns)
    {
        timespec t {};
        t.tv_sec = (time_t) (ns / 1.0e9);
        t.tv_nsec = (long) (ns - (double) t.tv_sec * 1.0e9);
        return t;
    };

    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    // Deadlines count on from this moment, so the first block runs one period after start.
    double next = toNs (now);

    while (running.load())
    {
        next += periodNs;
        const auto wake = toTimespec (next);
        // Sleeping to an absolute deadline keeps time spent in processBlock from building up as
        // drift. At 512 samples and 48000 Hz a period is about 10666667 ns.
        clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);

        feed.processBlock();
        ++blocks;

        // A block that ends a period or more behind: the next one starts from now rather than racing
        // to catch up, as a card that dropped out would.
        clock_gettime (CLOCK_MONOTONIC, &now);
        if (toNs (now) > next + periodNs)
        {
            ++late;
            next = toNs (now);
        }
    }
}

} // namespace hostbench
