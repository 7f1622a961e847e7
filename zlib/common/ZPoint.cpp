/*
 * Reads a point from an element's integer "x" and "y" attributes.
 */
#include "ZPoint.h"

#include "ZXMLElement.h"

namespace osmy {

ZPoint::ZPoint(const boost::shared_ptr<ZXMLElement>& element)
    : x(element->GetIntAttribute("x")), y(element->GetIntAttribute("y"))
{
}

} // namespace osmy
