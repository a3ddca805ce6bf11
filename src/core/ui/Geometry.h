#pragma once
// Points, sizes, rectangles and colours of the skinned windows, in pixels of a window's client
// area. Rectangles keep the right and bottom edges outside, as the platform's rectangles do.

namespace agendix {

struct Point {
    int X = 0;
    int Y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int Width = 0;
    int Height = 0;
    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // Right and bottom edges are outside, so an empty rectangle contains nothing.
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Rgb {
    unsigned char Red = 0;
    unsigned char Green = 0;
    unsigned char Blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace agendix
