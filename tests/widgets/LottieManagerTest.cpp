// The player binding: loading, frame counts and the key under which the player caches models.
#include <gtest/gtest.h>

#include "widgets/LottieTestSupport.h"
#include "widgets/RLottieAnimation.h"

namespace
{
// Two documents of different length whose 32-bit string hashes are equal: the second one's name
// is chosen so that its characters cancel the hash difference of the out-point digit.
std::pair<juce::String, juce::String> documentsWithEqualShortHashes()
{
    const auto a = lottie_test::tinyAnimation (50, "0000000");
    auto b = lottie_test::tinyAnimation (60, "0000000");

    // hash = sum of c[i] * 31^(n-1-i) mod 2^32; find the name digits that make b's hash a's.
    const auto hashA = static_cast<juce::uint32> (a.hashCode());
    const auto hashB = static_cast<juce::uint32> (b.hashCode());
    const int nameEnd = b.indexOf ("\"0000000\"") + 8; // index just past the name's last character
    juce::uint32 weight = 1;
    for (int i = b.length() - 1; i >= nameEnd; --i)
        weight *= 31u;
    // Solve sum d[j] * 31^j * weight == hashA - hashB, weight odd, so invertible mod 2^32.
    juce::uint32 inverse = 1;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - weight * inverse;
    juce::uint32 target = (hashA - hashB) * inverse;
    juce::String name;
    for (int j = 0; j < 7; ++j)
    {
        name = juce::String::charToString (static_cast<juce::juce_wchar> ('0' + target % 31u)) + name;
        target /= 31u;
    }
    b = b.replace ("\"0000000\"", "\"" + name + "\"");
    return { a, b };
}
} // namespace

TEST (LottieManager, DocumentsWithEqualShortHashesKeepTheirOwnModels)
{
    const auto [a, b] = documentsWithEqualShortHashes();
    ASSERT_NE (a, b);
    ASSERT_EQ (a.hashCode(), b.hashCode()) << "the test documents must collide on the 32-bit hash";
    EXPECT_NE (RLottieManager::cacheKeyFor (a), RLottieManager::cacheKeyFor (b));

    RLottieManager manager;
    RLottieAnimation first (&manager, a);
    RLottieAnimation second (&manager, b);
    EXPECT_EQ (first.getNumFrames(), 50);
    EXPECT_EQ (second.getNumFrames(), 60);
}

TEST (LottieManager, TheSameTextLoadsAgainAfterItsAnimationWasReleased)
{
    RLottieManager manager;
    const auto text = lottie_test::text (lottie_test::resources()[7]);
    for (int i = 0; i < 3; ++i)
    {
        auto* handle = manager.createAnimation (text);
        ASSERT_NE (handle, nullptr);
        EXPECT_EQ (manager.getNumFrames (handle), 405);
        EXPECT_DOUBLE_EQ (manager.getFrameRate (handle), 60.0);
        manager.destroy (handle);
    }
}

TEST (LottieManager, ANullAnimationHasNoFramesAndNoRate)
{
    RLottieManager manager;
    EXPECT_EQ (manager.createAnimation ("{"), nullptr);
    EXPECT_EQ (manager.getNumFrames (nullptr), 0);
    EXPECT_EQ (manager.getFrameRate (nullptr), 0.0);
    manager.destroy (nullptr);
}
