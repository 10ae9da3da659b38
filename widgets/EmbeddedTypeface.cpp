/*
 * Turns font-file bytes held in memory into a JUCE CustomTypeface whose glyphs come from FreeType
 * on first request. createEmbeddedTypeface gets the shared FreeType library and builds the
 * typeface, which copies the bytes and opens a face on that copy; it returns null if either step
 * fails. CustomTypeface then calls loadGlyphIfPossible for each character it has not yet seen.
 * That call loads the outline unscaled, converts it to a Path in height units, and records the
 * advance, plus kerning pairs against every mapped character when the font has kerning.
 */
#include "widgets/EmbeddedTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>

namespace
{
// One FreeType library for every embedded typeface; the last typeface to go closes it.
struct FreeTypeLibrary
{
    FreeTypeLibrary()
    {
        // A failed init leaves library null. Typefaces check for that and come out invalid rather
        // than use it.
        if (FT_Init_FreeType (&library) != 0)
            library = nullptr;
    }

    ~FreeTypeLibrary()
    {
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    // Under the mutex, the weak_ptr hands out the live library while any typeface still holds one;
    // otherwise a new library is opened. So the library is open only while at least one typeface
    // exists, and it can be reopened after all of them are gone.
    static std::shared_ptr<FreeTypeLibrary> get()
    {
        static std::mutex sharing;
        const std::lock_guard<std::mutex> hold (sharing);
        static std::weak_ptr<FreeTypeLibrary> shared;
        auto library = shared.lock();
        if (library == nullptr)
        {
            library = std::make_shared<FreeTypeLibrary>();
            shared = library;
        }
        return library;
    }

    FT_Library library = nullptr;
};

class EmbeddedTypeface final : public juce::CustomTypeface
{
public:
    // fontData copies the bytes because FreeType reads a memory face in place for the face's whole
    // life, so the caller's buffer may go away afterwards. Ascent is the ascender's share of
    // ascender minus descender, where FreeType's descender is negative: an ascender of 800 and a
    // descender of -200 give 0.8. The space is what JUCE draws for characters the font lacks.
    EmbeddedTypeface (std::shared_ptr<FreeTypeLibrary> libraryToUse, const void* data, size_t dataSize)
        : library (std::move (libraryToUse)), fontData (data, dataSize)
    {
        if (library->library == nullptr
            || FT_New_Memory_Face (library->library, static_cast<const FT_Byte*> (fontData.getData()),
                                   (FT_Long) fontData.getSize(), 0, &face) != 0)
        {
            face = nullptr;
            return;
        }

        setCharacteristics (face->family_name, face->style_name,
                            (float) face->ascender / (float) (face->ascender - face->descender), L' ');
    }

    ~EmbeddedTypeface() override
    {
        if (face != nullptr)
            FT_Done_Face (face);
    }

    bool isValid() const noexcept { return face != nullptr; }

    // FT_LOAD_NO_SCALE keeps coordinates and advance in font units. Dividing by ascender minus
    // descender converts them to height units: with 1000 units between the two, an advance of 600
    // becomes 0.6. A bitmap-only glyph or an outline that fails to convert returns false and adds
    // nothing.
    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        if (face == nullptr)
            return false;

        const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);
        if (FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;

        const auto scale = 1.0f / (float) (face->ascender - face->descender);
        juce::Path shape;
        if (! outlineToPath (shape, face->glyph->outline, scale))
            return false;

        addGlyph (character, shape, (float) face->glyph->metrics.horiAdvance * scale);
        // Kerning is added with this glyph on the left side only. Pairs where it sits on the right
        // are added when the left character is loaded.
        if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
            addKerningPairs ((juce::uint32) character, glyphIndex);
        return true;
    }

private:
    // A glyph's outline in font units as a path in units of the font's height, y pointing down: lines,
    // conic curves (implied on-points halfway between two off-points) and cubic ones.
    static bool outlineToPath (juce::Path& shape, const FT_Outline& outline, float scaleX)
    {
        // The negative y scale flips FreeType's upward y axis to JUCE's downward one.
        const auto scaleY = -scaleX;
        const auto* contours = outline.contours;
        const auto* tags = outline.tags;
        const auto* points = outline.points;

        for (int c = 0; c < outline.n_contours; ++c)
        {
            // contours holds the index of each contour's last point, so a contour begins one past
            // where the previous one ended.
            const int startPoint = c == 0 ? 0 : contours[c - 1] + 1;
            const int endPoint = contours[c];

            for (int p = startPoint; p <= endPoint; ++p)
            {
                const auto x = scaleX * (float) points[p].x;
                const auto y = scaleY * (float) points[p].y;

                if (p == startPoint)
                {
                    // A contour that opens on an off-curve point has no on-point to start from. It
                    // starts at the last point if that point is on the curve, and otherwise at the
                    // implied midpoint between the last and first points.
                    if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_CONIC)
                    {
                        auto x2 = scaleX * (float) points[endPoint].x;
                        auto y2 = scaleY * (float) points[endPoint].y;
                        if (FT_CURVE_TAG (tags[endPoint]) != FT_CURVE_TAG_ON)
                        {
                            x2 = (x + x2) * 0.5f;
                            y2 = (y + y2) * 0.5f;
                        }
                        shape.startNewSubPath (x2, y2);
                    }
                    else
                    {
                        shape.startNewSubPath (x, y);
                    }
                }

                if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_ON)
                {
                    if (p != startPoint)
                        shape.lineTo (x, y);
                }
                else if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_CONIC)
                {
                    // When two off-points follow each other, the curve ends at their implied
                    // midpoint and the next point is not consumed. When the next point is on the
                    // curve, ++p consumes it as the end. For ON A, OFF B, ON C, this gives a move
                    // to A and one quadratic through B to C. On the last point, next wraps to the
                    // contour's first point.
                    const int next = p == endPoint ? startPoint : p + 1;
                    auto x2 = scaleX * (float) points[next].x;
                    auto y2 = scaleY * (float) points[next].y;
                    if (FT_CURVE_TAG (tags[next]) == FT_CURVE_TAG_CONIC)
                    {
                        x2 = (x + x2) * 0.5f;
                        y2 = (y + y2) * 0.5f;
                    }
                    else
                    {
                        ++p;
                    }
                    shape.quadraticTo (x, y, x2, y2);
                }
                else if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_CUBIC)
                {
                    // A cubic needs a second cubic control point followed by an on-point, wrapping
                    // to the first point for the closing segment. Any other sequence makes the
                    // whole glyph fail.
                    const int next1 = p + 1;
                    const int next2 = p == endPoint - 1 ? startPoint : p + 2;
                    if (p >= endPoint || FT_CURVE_TAG (tags[next1]) != FT_CURVE_TAG_CUBIC
                        || FT_CURVE_TAG (tags[next2]) != FT_CURVE_TAG_ON)
                        return false;

                    shape.cubicTo (x, y, scaleX * (float) points[next1].x, scaleY * (float) points[next1].y,
                                   scaleX * (float) points[next2].x, scaleY * (float) points[next2].y);
                    p += 2;
                }
            }

            shape.closeSubPath();
        }
        return true;
    }

    // The font's kerning between this glyph and every character after it, in units of its height.
    void addKerningPairs (juce::uint32 character, FT_UInt glyphIndex)
    {
        // FT_Get_First_Char and FT_Get_Next_Char walk every character the font maps and finish
        // with glyph index 0. Only non-zero kerning is stored, divided by the same height as the
        // outlines. The cost is one pass over the character map for each glyph loaded.
        const auto height = (float) (face->ascender - face->descender);
        FT_UInt rightGlyphIndex = 0;
        auto rightCharacter = FT_Get_First_Char (face, &rightGlyphIndex);

        while (rightGlyphIndex != 0)
        {
            FT_Vector kerning;
            if (FT_Get_Kerning (face, glyphIndex, rightGlyphIndex, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
                addKerningPair ((juce::juce_wchar) character, (juce::juce_wchar) rightCharacter, (float) kerning.x / height);

            rightCharacter = FT_Get_Next_Char (face, rightCharacter, &rightGlyphIndex);
        }
    }

    // Declared before face, so this member outlives the destructor body that closes the face,
    // which keeps the library open while the face is released.
    std::shared_ptr<FreeTypeLibrary> library;
    juce::MemoryBlock fontData;
    FT_Face face = nullptr;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedTypeface)
};
} // namespace

juce::Typeface::Ptr createEmbeddedTypeface (const void* data, size_t dataSize)
{
    if (data == nullptr || dataSize == 0)
        return nullptr;

    auto typeface = std::make_unique<EmbeddedTypeface> (FreeTypeLibrary::get(), data, dataSize);
    // On failure the unique_ptr deletes the typeface, which also drops its share of the FreeType
    // library.
    if (! typeface->isValid())
        return nullptr;
    // release hands the object to the reference-counted Typeface::Ptr, which owns it from here on.
    return typeface.release();
}
