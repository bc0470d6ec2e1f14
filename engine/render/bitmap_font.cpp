// The engine's own bitmap font: an 8 x 16 rendering of the 256 characters
// of code page 437, drawn for this engine. Letters, digits, signs and
// symbols are designed on a 5 x 7 grid below and drawn at double height;
// accented letters are composed from a base letter and an accent, and the
// shades, blocks and box-drawing characters are generated. Rows 14 and 15
// of every glyph stay blank; codes 0, 32 and 255 are blank.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/render/draw.h"

namespace {

// Each design is a header line (the character itself, or "x" and two hex
// digits) followed by seven rows of five columns.
const char kDesigns[] = R"GLYPHS(
!
..#..
..#..
..#..
..#..
..#..
.....
..#..
"
.#.#.
.#.#.
.#.#.
.....
.....
.....
.....
#
.#.#.
.#.#.
#####
.#.#.
#####
.#.#.
.#.#.
$
..#..
.####
#.#..
.###.
..#.#
####.
..#..
%
##...
##..#
...#.
..#..
.#...
#..##
...##
&
.##..
#..#.
#.#..
.#...
#.#.#
#..#.
.##.#
'
..#..
..#..
.#...
.....
.....
.....
.....
(
...#.
..#..
.#...
.#...
.#...
..#..
...#.
)
.#...
..#..
...#.
...#.
...#.
..#..
.#...
*
.....
..#..
#.#.#
.###.
#.#.#
..#..
.....
+
.....
..#..
..#..
#####
..#..
..#..
.....
,
.....
.....
.....
.....
.##..
..#..
.#...
-
.....
.....
.....
#####
.....
.....
.....
.
.....
.....
.....
.....
.....
.##..
.##..
/
.....
....#
...#.
..#..
.#...
#....
.....
0
.###.
#...#
#..##
#.#.#
##..#
#...#
.###.
1
..#..
.##..
..#..
..#..
..#..
..#..
.###.
2
.###.
#...#
....#
...#.
..#..
.#...
#####
3
#####
...#.
..#..
...#.
....#
#...#
.###.
4
...#.
..##.
.#.#.
#..#.
#####
...#.
...#.
5
#####
#....
####.
....#
....#
#...#
.###.
6
..##.
.#...
#....
####.
#...#
#...#
.###.
7
#####
....#
...#.
..#..
.#...
.#...
.#...
8
.###.
#...#
#...#
.###.
#...#
#...#
.###.
9
.###.
#...#
#...#
.####
....#
...#.
.##..
:
.....
.##..
.##..
.....
.##..
.##..
.....
;
.....
.##..
.##..
.....
.##..
..#..
.#...
<
...#.
..#..
.#...
#....
.#...
..#..
...#.
=
.....
.....
#####
.....
#####
.....
.....
>
.#...
..#..
...#.
....#
...#.
..#..
.#...
?
.###.
#...#
....#
...#.
..#..
.....
..#..
@
.###.
#...#
....#
.##.#
#.#.#
#.#.#
.###.
A
.###.
#...#
#...#
#####
#...#
#...#
#...#
B
####.
#...#
#...#
####.
#...#
#...#
####.
C
.###.
#...#
#....
#....
#....
#...#
.###.
D
###..
#..#.
#...#
#...#
#...#
#..#.
###..
E
#####
#....
#....
####.
#....
#....
#####
F
#####
#....
#....
####.
#....
#....
#....
G
.###.
#...#
#....
#.###
#...#
#...#
.####
H
#...#
#...#
#...#
#####
#...#
#...#
#...#
I
.###.
..#..
..#..
..#..
..#..
..#..
.###.
J
..###
...#.
...#.
...#.
...#.
#..#.
.##..
K
#...#
#..#.
#.#..
##...
#.#..
#..#.
#...#
L
#....
#....
#....
#....
#....
#....
#####
M
#...#
##.##
#.#.#
#.#.#
#...#
#...#
#...#
N
#...#
#...#
##..#
#.#.#
#..##
#...#
#...#
O
.###.
#...#
#...#
#...#
#...#
#...#
.###.
P
####.
#...#
#...#
####.
#....
#....
#....
Q
.###.
#...#
#...#
#...#
#.#.#
#..#.
.##.#
R
####.
#...#
#...#
####.
#.#..
#..#.
#...#
S
.####
#....
#....
.###.
....#
....#
####.
T
#####
..#..
..#..
..#..
..#..
..#..
..#..
U
#...#
#...#
#...#
#...#
#...#
#...#
.###.
V
#...#
#...#
#...#
#...#
#...#
.#.#.
..#..
W
#...#
#...#
#...#
#.#.#
#.#.#
#.#.#
.#.#.
X
#...#
#...#
.#.#.
..#..
.#.#.
#...#
#...#
Y
#...#
#...#
#...#
.#.#.
..#..
..#..
..#..
Z
#####
....#
...#.
..#..
.#...
#....
#####
[
.###.
.#...
.#...
.#...
.#...
.#...
.###.
\
.....
#....
.#...
..#..
...#.
....#
.....
]
.###.
...#.
...#.
...#.
...#.
...#.
.###.
^
..#..
.#.#.
#...#
.....
.....
.....
.....
_
.....
.....
.....
.....
.....
.....
#####
`
.#...
..#..
...#.
.....
.....
.....
.....
a
.....
.....
.###.
....#
.####
#...#
.####
b
#....
#....
#.##.
##..#
#...#
#...#
####.
c
.....
.....
.###.
#....
#....
#...#
.###.
d
....#
....#
.##.#
#..##
#...#
#...#
.####
e
.....
.....
.###.
#...#
#####
#....
.###.
f
..##.
.#..#
.#...
###..
.#...
.#...
.#...
g
.....
.####
#...#
#...#
.####
....#
.###.
h
#....
#....
#.##.
##..#
#...#
#...#
#...#
i
..#..
.....
.##..
..#..
..#..
..#..
.###.
j
...#.
.....
..##.
...#.
...#.
#..#.
.##..
k
#....
#....
#..#.
#.#..
##...
#.#..
#..#.
l
.##..
..#..
..#..
..#..
..#..
..#..
.###.
m
.....
.....
##.#.
#.#.#
#.#.#
#...#
#...#
n
.....
.....
#.##.
##..#
#...#
#...#
#...#
o
.....
.....
.###.
#...#
#...#
#...#
.###.
p
.....
####.
#...#
#...#
####.
#....
#....
q
.....
.####
#...#
#...#
.####
....#
....#
r
.....
.....
#.##.
##..#
#....
#....
#....
s
.....
.....
.###.
#....
.###.
....#
####.
t
.#...
.#...
###..
.#...
.#...
.#..#
..##.
u
.....
.....
#...#
#...#
#...#
#..##
.##.#
v
.....
.....
#...#
#...#
#...#
.#.#.
..#..
w
.....
.....
#...#
#...#
#.#.#
#.#.#
.#.#.
x
.....
.....
#...#
.#.#.
..#..
.#.#.
#...#
y
.....
#...#
#...#
#...#
.####
....#
.###.
z
.....
.....
#####
...#.
..#..
.#...
#####
{
...#.
..#..
..#..
.#...
..#..
..#..
...#.
|
..#..
..#..
..#..
..#..
..#..
..#..
..#..
}
.#...
..#..
..#..
...#.
..#..
..#..
.#...
~
.....
.....
.#...
#.#.#
...#.
.....
.....
x01
.###.
#...#
##.##
#...#
#.#.#
#...#
.###.
x02
.###.
#####
#.#.#
#####
#...#
#####
.###.
x03
.....
.#.#.
#####
#####
.###.
..#..
.....
x04
.....
..#..
.###.
#####
.###.
..#..
.....
x05
..#..
.###.
..#..
#####
#####
..#..
.###.
x06
..#..
.###.
#####
#####
.###.
..#..
.###.
x07
.....
.....
.###.
.###.
.###.
.....
.....
x08
.....
.....
.###.
.###.
.###.
.....
.....
x09
.....
.###.
#...#
#...#
#...#
.###.
.....
x0A
.....
.###.
#...#
#...#
#...#
.###.
.....
x0B
..###
....#
.##.#
#..#.
#..#.
#..#.
.##..
x0C
.###.
#...#
#...#
.###.
..#..
#####
..#..
x0D
..###
..#.#
..###
..#..
..#..
###..
##...
x0E
.####
.#..#
.####
.#..#
.#..#
##.##
##.##
x0F
..#..
#.#.#
.###.
##.##
.###.
#.#.#
..#..
x10
#....
##...
###..
####.
###..
##...
#....
x11
....#
...##
..###
.####
..###
...##
....#
x12
..#..
.###.
#.#.#
..#..
#.#.#
.###.
..#..
x13
.#.#.
.#.#.
.#.#.
.#.#.
.#.#.
.....
.#.#.
x14
.####
#.#.#
#.#.#
.##.#
..#.#
..#.#
..#.#
x15
.###.
#....
.##..
#..#.
.##..
...#.
.###.
x16
.....
.....
.....
.....
#####
#####
.....
x17
..#..
.###.
..#..
..#..
.###.
..#..
#####
x18
..#..
.###.
#.#.#
..#..
..#..
..#..
..#..
x19
..#..
..#..
..#..
..#..
#.#.#
.###.
..#..
x1A
.....
..#..
...#.
#####
...#.
..#..
.....
x1B
.....
..#..
.#...
#####
.#...
..#..
.....
x1C
.....
.....
#....
#....
#....
#####
.....
x1D
.....
.#.#.
#...#
#####
#...#
.#.#.
.....
x1E
.....
..#..
..#..
.###.
.###.
#####
.....
x1F
.....
#####
.###.
.###.
..#..
..#..
.....
x7F
.....
..#..
.#.#.
#...#
#...#
#...#
#####
x91
.....
.....
##.#.
..#.#
#####
#.#..
##.##
x92
.####
#.#..
#.#..
#####
#.#..
#.#..
#.###
x9B
..#..
.###.
#.#..
#.#..
#.#.#
.###.
..#..
x9C
..##.
.#..#
.#...
###..
.#...
.#..#
#.##.
x9D
#...#
.#.#.
#####
..#..
#####
..#..
..#..
x9E
###..
#..#.
###..
#..#.
#.###
#..#.
#..##
x9F
...##
..#..
..#..
.###.
..#..
..#..
##...
xA6
.###.
....#
.####
#...#
.####
.....
#####
xA7
.###.
#...#
#...#
#...#
.###.
.....
#####
xA9
.....
.....
#####
#....
#....
.....
.....
xAA
.....
.....
#####
....#
....#
.....
.....
xAB
#...#
#..#.
#.#..
.#.##
#...#
...#.
..###
xAC
#...#
#..#.
#.#..
.#.#.
#.##.
.####
...#.
xAE
.....
..#.#
.#.#.
#.#..
.#.#.
..#.#
.....
xAF
.....
#.#..
.#.#.
..#.#
.#.#.
#.#..
.....
xE0
.....
.....
.##.#
#..#.
#..#.
#..#.
.##.#
xE1
.##..
#..#.
#..#.
###..
#..#.
#..#.
###..
xE2
#####
#....
#....
#....
#....
#....
#....
xE3
.....
#####
.#.#.
.#.#.
.#.#.
.#.#.
.#.#.
xE4
#####
#....
.#...
..#..
.#...
#....
#####
xE5
.....
.....
.####
#..#.
#..#.
#..#.
.##..
xE6
.....
.....
#..#.
#..#.
#..#.
###..
#....
xE7
.....
.....
#####
..#..
..#..
..#..
...#.
xE8
#####
..#..
.###.
#.#.#
.###.
..#..
#####
xE9
.###.
#...#
#...#
#####
#...#
#...#
.###.
xEA
.###.
#...#
#...#
#...#
.#.#.
.#.#.
##.##
xEB
..##.
.#...
..#..
.###.
#...#
#...#
.###.
xEC
.....
.....
.#.#.
#.#.#
#.#.#
.#.#.
.....
xED
....#
.###.
#..##
#.#.#
##..#
.###.
#....
xEE
..###
.#...
#....
####.
#....
.#...
..###
xEF
.###.
#...#
#...#
#...#
#...#
#...#
#...#
xF0
.....
#####
.....
#####
.....
#####
.....
xF1
..#..
..#..
#####
..#..
..#..
.....
#####
xF2
.#...
..#..
...#.
..#..
.#...
.....
#####
xF3
...#.
..#..
.#...
..#..
...#.
.....
#####
xF4
...##
..#.#
..#..
..#..
..#..
..#..
..#..
xF5
..#..
..#..
..#..
..#..
..#..
#.#..
##...
xF6
.....
..#..
.....
#####
.....
..#..
.....
xF7
.....
.##.#
#..#.
.....
.##.#
#..#.
.....
xF8
.##..
#..#.
#..#.
.##..
.....
.....
.....
xF9
.....
.....
.....
.##..
.##..
.....
.....
xFA
.....
.....
.....
..#..
.....
.....
.....
xFB
..###
..#..
..#..
..#..
#.#..
.##..
..#..
xFC
#.#..
##.#.
#..#.
#..#.
.....
.....
.....
xFD
.##..
#..#.
..#..
.#...
####.
.....
.....
xFE
.....
.....
.###.
.###.
.###.
.....
.....
)GLYPHS";

constexpr int kDesignRows = 7;
constexpr int kColumns = 5;
constexpr int kCellRows = 14;

struct Design {
  bool present = false;
  uint8_t rows[kDesignRows] = {};  // bit 4 is the leftmost column
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

void ParseDesigns(Design (&designs)[256]) {
  const char* p = kDesigns;
  auto nextLine = [&](const char*& begin, size_t& length) {
    while (*p == '\n') ++p;
    if (*p == 0) return false;
    begin = p;
    while (*p != 0 && *p != '\n') ++p;
    length = size_t(p - begin);
    return true;
  };
  const char* line = nullptr;
  size_t length = 0;
  while (nextLine(line, length)) {
    int code = static_cast<unsigned char>(line[0]);
    if (length == 3 && line[0] == 'x') code = HexDigit(line[1]) * 16 + HexDigit(line[2]);
    Design& design = designs[code];
    design.present = true;
    for (int r = 0; r < kDesignRows && nextLine(line, length); ++r) {
      for (int c = 0; c < kColumns && c < int(length); ++c) {
        if (line[c] == '#') design.rows[r] |= uint8_t(0x10 >> c);
      }
    }
  }
}

// Draws a design stretched over cell rows [top, bottom), one pixel to the
// right of the cell's left edge.
void Render(const Design& design, uint8_t* glyph, int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    const int r = (y - top) * kDesignRows / (bottom - top);
    glyph[y] |= uint8_t(design.rows[r] << 2);
  }
}

int FirstLitRow(const uint8_t* glyph) {
  for (int y = 0; y < kCellRows; ++y) {
    if (glyph[y]) return y;
  }
  return kCellRows;
}

enum Accent { kDiaeresis, kAcute, kGrave, kCircumflex, kRing, kTilde, kCedilla };

struct AccentShape {
  int height;
  uint8_t rows[3];
};

constexpr AccentShape kAccents[] = {
    {1, {0b01010}},
    {2, {0b00010, 0b00100}},
    {2, {0b01000, 0b00100}},
    {2, {0b00100, 0b01010}},
    {3, {0b00100, 0b01010, 0b00100}},
    {2, {0b01101, 0b10010}},
    {0, {}},
};

struct Composed {
  uint8_t code;
  char base;
  Accent accent;
};

constexpr Composed kComposed[] = {
    {0x80, 'C', kCedilla},    {0x81, 'u', kDiaeresis}, {0x82, 'e', kAcute},     {0x83, 'a', kCircumflex},
    {0x84, 'a', kDiaeresis},  {0x85, 'a', kGrave},     {0x86, 'a', kRing},      {0x87, 'c', kCedilla},
    {0x88, 'e', kCircumflex}, {0x89, 'e', kDiaeresis}, {0x8A, 'e', kGrave},     {0x8B, 'i', kDiaeresis},
    {0x8C, 'i', kCircumflex}, {0x8D, 'i', kGrave},     {0x8E, 'A', kDiaeresis}, {0x8F, 'A', kRing},
    {0x90, 'E', kAcute},      {0x93, 'o', kCircumflex}, {0x94, 'o', kDiaeresis}, {0x95, 'o', kGrave},
    {0x96, 'u', kCircumflex}, {0x97, 'u', kGrave},     {0x98, 'y', kDiaeresis}, {0x99, 'O', kDiaeresis},
    {0x9A, 'U', kDiaeresis},  {0xA0, 'a', kAcute},     {0xA1, 'i', kAcute},     {0xA2, 'o', kAcute},
    {0xA3, 'u', kAcute},      {0xA4, 'n', kTilde},     {0xA5, 'N', kTilde},
};

void Compose(const Design (&designs)[256], const Composed& c, uint8_t* glyph) {
  Design base = designs[uint8_t(c.base)];
  if (c.base == 'i') base.rows[0] = 0;  // the accent replaces the dot
  const bool upper = c.base >= 'A' && c.base <= 'Z';
  if (c.accent == kCedilla) {
    // The hook needs the two rows under the letter: the letter moves up.
    if (upper) {
      Render(base, glyph, 0, 11);
    } else {
      uint8_t letter[16] = {};
      Render(base, letter, 0, kCellRows);
      std::memcpy(glyph + 2, letter + 4, 10);
    }
    glyph[12] |= 0x10;
    glyph[13] |= 0x30;
    return;
  }
  if (upper) Render(base, glyph, 4, kCellRows);
  else Render(base, glyph, 0, kCellRows);
  const AccentShape& shape = kAccents[c.accent];
  const int bottom = upper ? 2 : FirstLitRow(glyph) - 2;
  const int top = bottom - shape.height + 1 < 0 ? 0 : bottom - shape.height + 1;
  for (int i = 0; i < shape.height && top + i < kCellRows; ++i) glyph[top + i] |= uint8_t(shape.rows[i] << 2);
}

// A design turned upside down and mirrored (the Spanish opening marks).
Design Rotated(const Design& design) {
  Design out;
  out.present = true;
  for (int r = 0; r < kDesignRows; ++r) {
    uint8_t row = design.rows[kDesignRows - 1 - r], mirrored = 0;
    for (int c = 0; c < kColumns; ++c) {
      if (row & (1 << c)) mirrored |= uint8_t(0x10 >> c);
    }
    out.rows[r] = mirrored;
  }
  return out;
}

// Box drawing: 0 none, 1 single, 2 double, for the up, down, left and
// right arms of characters 0xB3 to 0xDA in order.
constexpr uint8_t kBoxArms[][4] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0},
    {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1},
    {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1},
    {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2},
    {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2},
    {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},
};

void BoxGlyph(const uint8_t (&arms)[4], uint8_t* glyph) {
  auto vertical = [&](uint8_t bits, int from, int to) {
    for (int y = from; y <= to; ++y) glyph[y] |= bits;
  };
  auto horizontal = [&](int row, uint8_t bits) { glyph[row] |= bits; };
  // Single lines run along column 3 and row 6, double ones along columns
  // 2 and 4 and rows 5 and 7.
  const bool doubleHorizontal = arms[2] == 2 || arms[3] == 2;
  if (arms[0] == 1) vertical(0x10, 0, doubleHorizontal ? 5 : 6);
  if (arms[0] == 2) vertical(0x28, 0, 7);
  if (arms[1] == 1) vertical(0x10, doubleHorizontal ? 7 : 6, kCellRows - 1);
  if (arms[1] == 2) vertical(0x28, 5, kCellRows - 1);
  // A single arm meeting a double line stops at that line.
  const bool doubleVertical = arms[0] == 2 || arms[1] == 2;
  if (arms[2] == 1) horizontal(6, doubleVertical ? 0xE0 : 0xF0);
  if (arms[2] == 2) { horizontal(5, 0xF8); horizontal(7, 0xF8); }
  if (arms[3] == 1) horizontal(6, doubleVertical ? 0x0F : 0x1F);
  if (arms[3] == 2) { horizontal(5, 0x3F); horizontal(7, 0x3F); }
}

struct BuiltinFont {
  uint8_t rows[kBitmapFontBytes] = {};

  BuiltinFont() {
    static Design designs[256];
    ParseDesigns(designs);
    for (int code = 1; code < 255; ++code) {
      if (code != ' ' && designs[code].present) Render(designs[code], Glyph(code), 0, kCellRows);
    }
    for (int code : {0x08, 0x0A}) {  // the inverse bullet and ring
      for (int y = 0; y < kCellRows; ++y) Glyph(code)[y] = uint8_t(~Glyph(code)[y]);
    }
    for (const Composed& c : kComposed) Compose(designs, c, Glyph(c.code));
    Render(Rotated(designs[uint8_t('?')]), Glyph(0xA8), 0, kCellRows);
    Render(Rotated(designs[uint8_t('!')]), Glyph(0xAD), 0, kCellRows);
    for (int y = 0; y < kCellRows; ++y) {
      const uint8_t light = (y % 2) ? 0x22 : 0x88;
      Glyph(0xB0)[y] = light;
      Glyph(0xB1)[y] = (y % 2) ? 0x55 : 0xAA;
      Glyph(0xB2)[y] = uint8_t(~light);
      Glyph(0xDB)[y] = 0xFF;
      Glyph(0xDC)[y] = y >= kCellRows / 2 ? 0xFF : 0x00;
      Glyph(0xDD)[y] = 0xF0;
      Glyph(0xDE)[y] = 0x0F;
      Glyph(0xDF)[y] = y < kCellRows / 2 ? 0xFF : 0x00;
    }
    for (int i = 0; i < int(sizeof kBoxArms / sizeof kBoxArms[0]); ++i) BoxGlyph(kBoxArms[i], Glyph(0xB3 + i));
  }

  uint8_t* Glyph(int code) { return rows + code * 16; }
};

}  // namespace

const uint8_t* GetBuiltinFontGlyphs() {
  static const BuiltinFont font;
  return font.rows;
}
