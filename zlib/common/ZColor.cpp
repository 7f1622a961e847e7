/*
 * Reads a color from an XML element's four integer attributes, keeping the low byte of each.
 */
#include "ZColor.h"

#include "ZXMLElement.h"

namespace osmy {

ZColor::ZColor(const boost::shared_ptr<ZXMLElement>& element)
    : red(static_cast<std::uint8_t>(element->GetIntAttribute("red"))),
      green(static_cast<std::uint8_t>(element->GetIntAttribute("green"))),
      blue(static_cast<std::uint8_t>(element->GetIntAttribute("blue"))),
      alpha(static_cast<std::uint8_t>(element->GetIntAttribute("alpha")))
{
}

} // namespace osmy
