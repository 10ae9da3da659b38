/*
 * Shared helpers for the Lottie tests: a table of the embedded JSON resources with the frame
 * counts the tests expect, conversion of a resource to text, a generated minimal animation, and
 * pixel checks over juce::Image. paintFrame links them: it sets a frame, renders it into a fresh
 * RGB image, and countDistinctColours or allPixelsAre then judge that image. The resource table is
 * a function-local static, built on the first call and shared after it.
 */
#pragma once

// The tutorial's animation resources and small picture checks shared by the Lottie tests.
#include <BinaryData.h>
#include <JuceHeader.h>

#include <array>

namespace lottie_test
{
// One embedded resource: its file name, its bytes and byte count from BinaryData, and the frame
// count the player should report for it.
struct Resource
{
    const char* name;
    const char* data;
    int size;
    int frames;
};

inline const std::array<Resource, 14>& resources()
{
    static const std::array<Resource, 14> table { {
        { "01.json", BinaryData::_01_json, BinaryData::_01_jsonSize, 156 },
        { "02.json", BinaryData::_02_json, BinaryData::_02_jsonSize, 157 },
        { "03.json", BinaryData::_03_json, BinaryData::_03_jsonSize, 156 },
        { "04.json", BinaryData::_04_json, BinaryData::_04_jsonSize, 156 },
        { "05.json", BinaryData::_05_json, BinaryData::_05_jsonSize, 156 },
        { "06.json", BinaryData::_06_json, BinaryData::_06_jsonSize, 199 },
        { "07.json", BinaryData::_07_json, BinaryData::_07_jsonSize, 228 },
        { "08.json", BinaryData::_08_json, BinaryData::_08_jsonSize, 405 },
        { "09.json", BinaryData::_09_json, BinaryData::_09_jsonSize, 354 },
        { "10.json", BinaryData::_10_json, BinaryData::_10_jsonSize, 344 },
        { "11.json", BinaryData::_11_json, BinaryData::_11_jsonSize, 413 },
        { "12.json", BinaryData::_12_json, BinaryData::_12_jsonSize, 359 },
        { "13.json", BinaryData::_13_json, BinaryData::_13_jsonSize, 240 },
        { "14.json", BinaryData::_14_json, BinaryData::_14_jsonSize, 172 },
    } };
    return table;
}

inline juce::String text (const Resource& r)
{
    // Decodes exactly size bytes as UTF-8, so the data need not end in a zero byte.
    return juce::String::fromUTF8 (r.data, r.size);
}

// A minimal document of the given length in frames: one filled square that moves.
inline juce::String tinyAnimation (int outPoint, const juce::String& name = "tiny")
{
    // A 40 x 20 document at 60 fps whose out-point sets both the frame count and the time of the
    // last keyframe, so the square's x moves from 5 to 35 over the whole length; name fills only
    // "nm", which lets a test vary the text without changing the picture.
    return R"({"v":"5.7.4","fr":60,"ip":0,"op":)" + juce::String (outPoint)
           + R"(,"w":40,"h":20,"nm":")" + name + R"(","layers":[{"ty":4,"ind":1,"ip":0,"op":)" + juce::String (outPoint)
           + R"(,"st":0,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},)"
           + R"("p":{"a":1,"k":[{"t":0,"s":[5,10,0],"e":[35,10,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":)"
           + juce::String (outPoint) + R"(,"s":[35,10,0]}]}},"shapes":[{"ty":"gr","it":[{"ty":"rc","d":1,)"
           + R"("s":{"a":0,"k":[8,8]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},)"
           + R"("o":{"a":0,"k":100},"r":1},{"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},)"
           + R"("r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}]}]})";
}

inline int countDistinctColours (const juce::Image& image, int limit = 64)
{
    juce::Array<juce::uint32> seen;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Linear search per pixel is bounded because counting stops at limit, so the result is
            // the smaller of the true count and limit.
            seen.addIfNotAlreadyThere (image.getPixelAt (x, y).getARGB());
            if (seen.size() >= limit)
                return limit;
        }
    return seen.size();
}

inline bool allPixelsAre (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;
    return true;
}

// Draws the animation's current frame through the player's own render path.
template <typename Animation>
juce::Image paintFrame (Animation& animation, int frame, int width = 276, int height = 141)
{
    // A cleared RGB image of the requested size with no alpha channel; setFrame comes first so
    // that the clamped frame is the one render draws.
    juce::Image out (juce::Image::RGB, width, height, true);
    juce::Graphics g (out);
    animation.setFrame (frame);
    animation.render (g, {});
    return out;
}

} // namespace lottie_test
