/*
 * Keeps the installation-wide settings in one value tree guarded by a read-write lock, writes the
 * whole tree to the settings file after every change the tree reports, and re-reads the file when
 * the watcher thread sees its stamp change. Before the raw bytes reach ValueTree::readFromData
 * they are walked by a checker that bounds every count and length and rejects a file that is too
 * large, truncated or of the wrong root type; a rejected file leaves the current tree in place.
 * The stamp recorded after each save, and before each read, is what the watcher compares against,
 * so the program's own writes are not read back.
 */
#include "presets/Preferences.h"
#include "framework/StrictUtf8.h"
#include "presets/FileReplace.h"
#include <limits>

#if JUCE_WINDOWS
 #include <filesystem>
#else
 #include <sys/stat.h>
#endif

// A file whose root node has any other type is rejected by loadFromDisk.
const juce::Identifier Preferences::treeType ("preferences");

namespace
{
// Larger than any settings file this program writes; anything bigger is not ours.
constexpr juce::int64 maximumFileSize = 4 * 1024 * 1024;
// Bounds the nesting of trees and arrays, and so the checker's recursion depth, whatever a file
// claims.
constexpr int maximumDepth = 64;

// Walks the value-tree binary stream format without building anything, checking every count and
// length against the bytes that are really there. Corrupt counts would otherwise make the reader
// reserve gigabytes or loop for billions of iterations, and a truncated file would be adopted as
// a partial tree.
struct TreeDataChecker
{
    const juce::uint8* data;
    size_t size;
    // Advances only through skip, readByte, readCount and readName, each checked against size, so
    // remaining() never wraps.
    size_t position = 0;

    size_t remaining() const noexcept { return size - position; }

    bool skip (size_t count) noexcept
    {
        if (count > remaining())
            return false;
        position += count;
        return true;
    }

    bool readByte (juce::uint8& value) noexcept
    {
        if (remaining() < 1)
            return false;
        value = data[position++];
        return true;
    }

    bool readCount (int& value) noexcept
    {
        juce::uint8 sizeByte = 0;
        if (! readByte (sizeByte))
            return false;
        // A zero size byte is a complete count of 0, with no bytes following.
        if (sizeByte == 0)
        {
            value = 0;
            return true;
        }
        // The low seven bits give how many little-endian bytes follow; a set high bit (a negative
        // count) is rejected. Example: 0x02 0x2C 0x01 reads as 0x012C = 300.
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || (sizeByte & 0x80) != 0 || remaining() < (size_t) numBytes)
            return false;
        juce::uint32 number = 0;
        for (int i = 0; i < numBytes; ++i)
            number |= (juce::uint32) data[position++] << (8 * i);
        // Four bytes can exceed INT_MAX, which would turn negative once cast to int.
        if (number > (juce::uint32) std::numeric_limits<int>::max())
            return false;
        value = (int) number;
        return true;
    }

    // A node type or property name: UTF-8 text and its zero byte.
    bool readName() noexcept
    {
        const auto start = position;
        while (position < size)
            if (data[position++] == 0)
                return position - start > 1 && zod::isStrictUtf8 (data + start, position - start - 1);
        return false;
    }

    bool checkVar (int depth) noexcept
    {
        // A var is its byte count, which includes the one-byte marker, then the marker and its
        // payload; a count of 0 is a void var with no marker.
        int numBytes = 0;
        if (depth > maximumDepth || ! readCount (numBytes))
            return false;
        if (numBytes == 0)
            return true;

        juce::uint8 marker = 0;
        if (! readByte (marker))
            return false;
        // Example: an int var has count 5, so marker 1 plus a 4-byte payload.
        const auto payload = (size_t) numBytes - 1;
        if (payload > remaining())
            return false;

        switch (marker)
        {
            // Fixed-size types must match their length exactly; otherwise the reader would go out
            // of step with the stream.
            case 1:  return payload == 4 && skip (payload);            // int
            case 2:
            case 3:  return payload == 0;                              // bool
            case 4:  return payload == 8 && skip (payload);            // double
            case 6:  return payload == 8 && skip (payload);            // int64
            case 7:                                                    // array
            {
                const auto end = position + payload;
                int count = 0;
                // Every element takes at least one byte, so a count above the payload's bytes
                // cannot fit, and rejecting it bounds the loop before it runs.
                if (! readCount (count) || (size_t) count > end - position)
                    return false;
                for (int i = 0; i < count; ++i)
                    if (position >= end || ! checkVar (depth + 1) || position > end)
                        return false;
                return position == end;
            }
            // Unrecognised markers are passed over by their declared length, as strings and binary
            // blocks are.
            default: return skip (payload);                            // string, binary, others
        }
    }

    bool checkTree (int depth) noexcept
    {
        if (depth > maximumDepth || ! readName())
            return false;

        int numProperties = 0;
        // Each property needs at least one byte, so this bounds the loop against a corrupt count.
        if (! readCount (numProperties) || (size_t) numProperties > remaining())
            return false;
        for (int i = 0; i < numProperties; ++i)
            if (! readName() || ! checkVar (depth + 1))
                return false;

        int numChildren = 0;
        if (! readCount (numChildren) || (size_t) numChildren > remaining())
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (! checkTree (depth + 1))
                return false;
        return true;
    }
};
} // namespace

bool Preferences::isWellFormedTreeData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    TreeDataChecker checker { static_cast<const juce::uint8*> (data), size };
    // Trailing bytes after the root tree would otherwise be ignored by the reader.
    return checker.checkTree (0) && checker.remaining() == 0;
}

Preferences::FileStamp Preferences::getFileStamp (const juce::File& file)
{
    FileStamp stamp;
#if JUCE_WINDOWS
    std::error_code error;
    const auto path = std::filesystem::path (file.getFullPathName().toWideCharPointer());
    if (! std::filesystem::is_regular_file (path, error))
        return stamp;
    // The error_code overloads do not throw; on Windows identity stays 0.
    stamp.modificationNanos = (std::int64_t) std::filesystem::last_write_time (path, error).time_since_epoch().count();
    stamp.size = (std::int64_t) std::filesystem::file_size (path, error);
#else
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return stamp;
   #if JUCE_MAC || JUCE_IOS
    stamp.modificationNanos = (std::int64_t) info.st_mtimespec.tv_sec * 1000000000 + info.st_mtimespec.tv_nsec;
   #else
    stamp.modificationNanos = (std::int64_t) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
   #endif
    stamp.size = (std::int64_t) info.st_size;
    // Each save renames a new file into place, so the inode tells two saves apart even when the
    // file system's clock did not advance between them.
    stamp.identity = ((std::uint64_t) info.st_dev << 32) ^ (std::uint64_t) info.st_ino;
#endif
    return stamp;
}

Preferences::Preferences (const juce::String& path, juce::TimeSliceThread* watcherThread)
    : filePath (path), thread (watcherThread)
{
    // The listener belongs to this handle, so it is kept when loadFromDisk assigns a new tree to
    // it.
    tree.addListener (this);
    loadFromDisk();

    if (thread != nullptr)
        thread->addTimeSliceClient (this, 1000);
}

Preferences::~Preferences()
{
    // Waits for a check that is running on the watcher thread.
    if (thread != nullptr)
        thread->removeTimeSliceClient (this);

    // Taken so that no accessor is still using the tree while its listener is removed.
    const juce::ScopedWriteLock sl (lock);
    tree.removeListener (this);
}

juce::var Preferences::getProperty (const juce::String& key) const
{
    const juce::ScopedReadLock sl (lock);
    return tree.getProperty (juce::Identifier (key));
}

juce::var Preferences::getProperty (const juce::String& key, juce::var defaultValue)
{
    const juce::ScopedWriteLock sl (lock);
    const juce::Identifier id (key);
    // Storing the default fires valueTreePropertyChanged, so the first read of an absent key
    // writes the file.
    if (! tree.hasProperty (id))
        tree.setProperty (id, defaultValue, nullptr);
    return tree.getProperty (id);
}

void Preferences::setProperty (const juce::String& key, const juce::var& value)
{
    const juce::ScopedWriteLock sl (lock);
    tree.setProperty (juce::Identifier (key), value, nullptr);
}

void Preferences::setPropertyDefault (const juce::String& key, const juce::var& value)
{
    const juce::ScopedWriteLock sl (lock);
    const juce::Identifier id (key);
    // An existing key is left alone and triggers no save.
    if (! tree.hasProperty (id))
        tree.setProperty (id, value, nullptr);
}

juce::ValueTree Preferences::getOrCreateChildWithName (juce::Identifier type)
{
    const juce::ScopedWriteLock sl (lock);
    return tree.getOrCreateChildWithName (type, nullptr);
}

bool Preferences::loadFromDisk()
{
    const juce::File file (filePath);
    const juce::ScopedWriteLock sl (lock);

    if (file.existsAsFile())
    {
        // Taken before reading: a write that lands after this point shows up as a change at the
        // next check instead of being mistaken for what was read.
        lastSeen = getFileStamp (file);

        juce::MemoryBlock data;
        // The size is checked before loading, so an oversized file is never read into memory.
        // Because lastSeen was already updated, a rejected file is not retried until it changes
        // again.
        if (file.getSize() > maximumFileSize || ! file.loadFileAsData (data)
            || ! isWellFormedTreeData (data.getData(), data.getSize()))
            return false;

        auto loaded = juce::ValueTree::readFromData (data.getData(), data.getSize());
        if (! loaded.isValid() || ! loaded.hasType (treeType))
            return false;

        // The assignment redirects the handle; this object's valueTreeRedirected does nothing, so
        // an adopted file is not saved back.
        tree = loaded;
        return true;
    }

    // With no file, an empty one is created and the current tree is written into it.
    if (! file.create().wasOk())
        return false;

    saveToDisk();
    return true;
}

bool Preferences::saveToDisk()
{
    const juce::File file (filePath);
    const juce::ScopedWriteLock sl (lock);

    // Save never recreates a deleted file; the watcher's next check sees the changed stamp, and
    // loadFromDisk then creates the file.
    if (! file.existsAsFile() || ! file.hasWriteAccess())
        return false;

    juce::MemoryOutputStream data;
    tree.writeToStream (data);
    if (! writeFileReplacing (file, data.getData(), data.getDataSize()))
        return false;

    // Recording the stamp of this write keeps the next check from reloading it.
    lastSeen = getFileStamp (file);
    return true;
}

int Preferences::useTimeSlice()
{
    const juce::File file (filePath);
    const juce::ScopedWriteLock sl (lock);

    // Any change in time, size or identity triggers a reload, and a failed reload still records
    // the new stamp.
    if (getFileStamp (file) != lastSeen)
        loadFromDisk();

    return 500;
}

// Each property change or child change anywhere in the tree rewrites the whole file.
void Preferences::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) { saveToDisk(); }
void Preferences::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) { saveToDisk(); }
void Preferences::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) { saveToDisk(); }
void Preferences::valueTreeChildOrderChanged (juce::ValueTree&, int, int) { saveToDisk(); }
