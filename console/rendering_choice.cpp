#include "console/rendering_choice.h"

#include <string_view>

namespace pellow {
namespace {

bool Equals(const char* value, std::string_view expected) {
  return value != nullptr && expected == value;
}

}  // namespace

Rendering PickRendering(const char* colorterm, const char* no_color, const char* term) {
  if (Equals(term, "dumb")) return Rendering::kPlainText;
  if (no_color != nullptr && *no_color != '\0') return Rendering::kMonochrome;
  if (Equals(colorterm, "truecolor") || Equals(colorterm, "24bit")) return Rendering::kTrueColour;
  return Rendering::kColour16;
}

Rendering FitRenderingToEntry(Rendering chosen, const TerminfoOffer& offer) {
  if (!offer.places_cursor) return Rendering::kPlainText;
  if (chosen != Rendering::kColour16 && chosen != Rendering::kTrueColour) return chosen;
  // COLORTERM speaks for the colours a terminal can take, not for whether it takes any: an entry
  // with no colour at all (vt100) gets none.
  if (offer.colours < 8 || !offer.has_colour_sequences) return Rendering::kMonochrome;
  if (chosen == Rendering::kTrueColour) return chosen;
  return offer.colours < 16 ? Rendering::kColour8 : Rendering::kColour16;
}

}  // namespace pellow
