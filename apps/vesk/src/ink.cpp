// The palette's values.
#include "vesk_app/ink.h"

#include <QGuiApplication>
#include <array>
#include <cstdint>

namespace vesk_app::Ink {
namespace {

struct Pair {
  std::uint32_t light;
  std::uint32_t dark;
};

// In the order of Colour.
constexpr std::array<Pair, 15> kPairs = {{
    {0xFAFAFB, 0x0C0E11},  // ground
    {0xFFFFFF, 0x14171C},  // surface
    {0xF1F2F4, 0x1A1E24},  // sunken
    {0xE1E4E8, 0x262B33},  // line
    {0xEDEFF2, 0x1E232A},  // line_soft
    {0x15181D, 0xE7E9ED},  // text
    {0x4C535E, 0xA8AFBB},  // text2
    {0x858C98, 0x78808D},  // muted
    {0xB87717, 0xE3A24A},  // amber
    {0xFDF3E2, 0x241B0D},  // amber_bg
    {0xEBCE9C, 0x4A3719},  // amber_line
    {0xAE4F3E, 0xD4816E},  // flag
    {0xFAEDEA, 0x241512},  // flag_bg
    {0x2F5D8C, 0x7FA9D4},  // agent
    {0xE39A2E, 0xE39A2E},  // dot: the recording colour, the same in both
}};

}  // namespace

bool is_dark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor color(Colour colour, bool dark) {
  const Pair& pair = kPairs[static_cast<std::size_t>(colour)];
  return QColor::fromRgb(dark ? pair.dark : pair.light);
}

QColor color(Colour colour) { return color(colour, is_dark(QGuiApplication::palette())); }

}  // namespace vesk_app::Ink
