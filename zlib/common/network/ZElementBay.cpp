/*
 * Wraps one ZElement as a signal source with a single export port whose type follows the element's
 * type. The constructor builds the element from the "element" XML child, and Prepare points the
 * export at the bay's own spectral buffer when the element holds a buffer. Each ProcessBlock then
 * publishes the current value: one sample for a float, a fresh copy of the buffer for a buffer,
 * and an empty block for a discrete value.
 */
#include "ZElementBay.h"

#include "ZBuffer.h"
#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZPort.h"
#include "ZXMLElement.h"

#include <cstring>

namespace osmy {

ZElementBay::ZElementBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app) : ZSignalBay(element, app)
{
    boost::shared_ptr<ZXMLElement> description = element ? element->FindFirstChild("element") : nullptr;
    if (!description)
        throw ZException(ZException::kFailed, ZString("No Element XML chunk found in Element Bay."),
                         ZString("ZElementBay"), __LINE__);
    const char* className = description->GetAttribute("class");
    ZClassRegistry* registry = ZClassRegistry::ForApp(app);
    // A missing registry, class attribute or registration, or a created object that is not a
    // ZElement, leaves mValue null, and a plain ZElement is then built from the same description.
    if (registry && className && registry->IsRegistered(className))
        mValue = boost::dynamic_pointer_cast<ZElement>(registry->CreateObject(className, description));
    if (!mValue)
        mValue.reset(new ZElement(description, nullptr));

    // Float elements and any other type keep a control port; only discrete and buffer elements
    // change it.
    int portType = ZPort::kControl;
    if (mValue->GetType() == ZDISCRETE)
        portType = ZPort::kDiscrete;
    else if (mValue->GetType() == ZBUFFER)
        portType = ZPort::kBufferType;
    PublishExport(new ZSignalPort("Element Bay", portType));
    // The spectral buffer is sized once, from the element's buffer length at construction, and is
    // what export 0 carries.
    if (mValue->GetType() == ZBUFFER && mValue->GetZBuffer())
        mSpectralBuffer.reset(new ZBuffer(mValue->GetZBuffer()->GetLength(), "SpectralBuffer"));
}

ZElementBay::~ZElementBay()
{
    mSpectralBuffer.reset();
    mValue.reset();
}

bool ZElementBay::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZElementBayClass") == 0)
        return true;
    return ZSignalBay::IsKindOf(className);
}

const char* ZElementBay::GetClassName() const
{
    return "ZElementBayClass";
}

boost::shared_ptr<ZXMLElement> ZElementBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->SetAttribute("name", GetName());
    element->SetAttribute("class", "ZElementBayClass");
    return element;
}

void ZElementBay::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (element && mValue)
        element->WriteChild(mValue->Extract(), 0);
}

boost::shared_ptr<ZElement> ZElementBay::GetElement()
{
    return mValue;
}

void ZElementBay::ControlRangeChanged(ZPort* port)
{
    if (port && mValue && mValue->GetType() == ZFLOAT)
        mValue->SetRange(port->GetRangeMin(), port->GetRangeMax(), false);
}

void ZElementBay::SetDefaults()
{
    ZSignalBay::SetDefaults();
    if (!mValue)
        return;
    if (mValue->GetType() == ZDISCRETE)
        mValue->SetDiscrete(mValue->GetDiscreteDefault(), false);
    else if (mValue->GetType() == ZFLOAT)
        mValue->SetZFloat(mValue->GetZFloatDefault(), false);
}

bool ZElementBay::Prepare()
{
    if (!ZSignalBay::Prepare())
        return false;
    if (mSpectralBuffer && CountExports() > 0)
        if (ZSignalPort* out = GetExport(0)->AsSignalPort())
            out->SetBuffer(mSpectralBuffer.get());
    return true;
}

void ZElementBay::ProcessBlock(int64_t, uint64_t, int)
{
    if (CountExports() == 0 || !mValue)
        return;
    ZSignalPort* out = mExports[0]->AsSignalPort();
    if (!out || !out->GetBuffer())
        return;
    switch (mValue->GetType()) {
    case ZFLOAT:
        // Only the first sample of the port's buffer is written, and a valid count of 1 tells
        // consumers to read just that one.
        out->GetBuffer()->GetData()[0] = mValue->GetZFloat();
        out->SetValidCount(1);
        break;
    case ZBUFFER:
        if (mSpectralBuffer && mValue->GetZBuffer()) {
            mSpectralBuffer->Copy(*mValue->GetZBuffer());
            // The element's buffer is copied into the bay's own buffer and export 0 is pointed at
            // it again, so the port carries the copy at its full length.
            out->SetBuffer(mSpectralBuffer.get());
            out->SetValidCount(mSpectralBuffer->GetLength());
        }
        break;
    case ZDISCRETE:
        // A discrete value has no sample form; a valid count of 0 publishes an empty block.
        out->SetValidCount(0);
        break;
    default:
        break;
    }
}

} // namespace osmy
