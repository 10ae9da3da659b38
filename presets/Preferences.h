#pragma once

#include <JuceHeader.h>
#include <cstdint>

// Installation-wide settings kept in one value tree and mirrored to a settings file shared by
// every instance on the machine. A change is written at once; a change made by another process
// is adopted by the watcher thread within about half a second.
class Preferences : public juce::ValueTree::Listener,
                    public juce::TimeSliceClient
{
public:
    static const juce::Identifier treeType; // "preferences"

    Preferences (const juce::String& filePath, juce::TimeSliceThread* watcherThread);
    ~Preferences() override;

    // The stored value, or void when the key is absent.
    juce::var getProperty (const juce::String& key) const;
    // The stored value; an absent key first stores (and saves) the default.
    juce::var getProperty (const juce::String& key, juce::var defaultValue);
    void setProperty (const juce::String& key, const juce::var& value);
    void setPropertyDefault (const juce::String& key, const juce::var& value);
    juce::ValueTree getOrCreateChildWithName (juce::Identifier type);

    // True when the file was adopted, or was missing and has been created.
    bool loadFromDisk();
    // True only when the whole tree reached the file.
    bool saveToDisk();

    int useTimeSlice() override;

    // The tree handle itself, for objects that listen to it. A reload replaces the tree behind
    // this handle (listeners get valueTreeRedirected on the watcher thread). Read or change it
    // only while holding getLock(), and add or remove listeners under its write lock.
    juce::ValueTree& getTree() noexcept { return tree; }
    juce::ReadWriteLock& getLock() const noexcept { return lock; }

    juce::File getFile() const { return juce::File (filePath); }

    // What identifies one version of a file on disk: a second-resolution time is not enough to
    // tell apart two writes made within the same second.
    struct FileStamp
    {
        std::int64_t modificationNanos = 0;
        std::int64_t size = -1;
        std::uint64_t identity = 0;

        bool operator== (const FileStamp& other) const noexcept
        {
            return modificationNanos == other.modificationNanos && size == other.size && identity == other.identity;
        }
        bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
    };

    static FileStamp getFileStamp (const juce::File& file);

    // True when data holds exactly one value tree in the binary stream format and nothing else, its
    // node types and property names in UTF-8.
    static bool isWellFormedTreeData (const void* data, size_t size);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

private:
    mutable juce::ReadWriteLock lock;
    const juce::String filePath;
    FileStamp lastSeen;
    juce::ValueTree tree { treeType };
    juce::TimeSliceThread* thread = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preferences)
};
