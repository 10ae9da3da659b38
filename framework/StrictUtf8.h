#pragma once

#include <cstddef>
#include <cstdint>

namespace zod
{

// Shortest-form UTF-8: no overlong forms, surrogates or code points beyond U+10FFFF. JUCE's own
// check accepts overlong forms; it keeps such bytes in a name as they are but writes them back
// differently, so a file holding them would no longer read back as it was saved.
inline bool isStrictUtf8 (const std::uint8_t* text, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length;)
    {
        const auto lead = text[i];
        int extra = 0;
        std::uint32_t codePoint = 0, smallest = 0;
        if (lead < 0x80)                  { ++i; continue; }
        else if ((lead & 0xe0) == 0xc0)   { extra = 1; codePoint = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0)   { extra = 2; codePoint = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0)   { extra = 3; codePoint = lead & 0x07u; smallest = 0x10000; }
        else                              return false;

        if ((std::size_t) extra >= length - i)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            if ((text[i + (std::size_t) k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (text[i + (std::size_t) k] & 0x3fu);
        }
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += (std::size_t) extra + 1;
    }
    return true;
}

} // namespace zod
