/*
 * Builds a bay with matching audio inputs and outputs and passes each input's frames to its output
 * without copying them. Ports are made once from a channel count, given in the constructor or read
 * from the "numchannels" attribute, and that count is written back by ExtractHeader.
 * SetInputChannelCount can later shrink or grow the inputs, up to the output count. ProcessBlock
 * hands every output the buffer of its input, or of the last input when the outputs outnumber the
 * inputs.
 */
#include "ZThruBay.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZPort.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>

namespace osmy {

ZThruBay::ZThruBay(const char* name, int channels) : ZSignalBay(name)
{
    MakePorts(channels);
}

ZThruBay::ZThruBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app) : ZSignalBay(element, app)
{
    // A missing element gives -1, which MakePorts treats like zero: the bay gets no ports.
    MakePorts(element ? element->GetIntAttribute("numchannels") : -1);
}

ZThruBay::ZThruBay(const ZThruBay& other)
    : ZSignalBay(other), mInputCount(other.mInputCount), mOutputCount(other.mOutputCount)
{
}

ZThruBay::~ZThruBay() = default;

void ZThruBay::MakePorts(int channels)
{
    // Zero or negative counts leave the bay without ports and both counts at 0.
    if (channels <= 0)
        return;
    // At most 64 channels: a count of 100 makes 64 inputs and 64 outputs.
    channels = std::min(channels, 64);
    for (int i = 0; i < channels; ++i)
        PublishImport(new ZSignalPort("input", ZPort::kAudio));
    for (int i = 0; i < channels; ++i)
        PublishExport(new ZSignalPort("output", ZPort::kAudio));
    mInputCount = channels;
    mOutputCount = channels;
}

bool ZThruBay::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZThruBayClass") == 0)
        return true;
    return ZSignalBay::IsKindOf(className);
}

const char* ZThruBay::GetClassName() const
{
    return "ZThruBayClass";
}

boost::shared_ptr<ZXMLElement> ZThruBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element = ZSignalBay::ExtractHeader();
    // A bay with no outputs writes no "numchannels", so reading it back again yields no ports.
    if (mOutputCount > 0)
        element->SetIntAttribute("numchannels", mOutputCount);
    return element;
}

boost::shared_ptr<ZBay> ZThruBay::Clone()
{
    return boost::shared_ptr<ZBay>(new ZThruBay(*this));
}

void ZThruBay::SetInputChannelCount(int count)
{
    // The check comes before any port is touched, so a throw leaves the ports unchanged.
    if (count > mOutputCount)
        throw ZException(ZException::kFailed, ZString("Cannot have more input channels than outputs"),
                         ZString("ZThruBay"), __LINE__);
    if (count < 0)
        count = 0;
    while (CountImports() > count) {
        const int last = CountImports() - 1;
        // Its routes go first, so no producer keeps an entry naming a deleted port.
        ZPort* port = GetImport(last);
        while (const ZRouteEntry* entry = port->GetRoute(0)) {
            ZBay* producer = entry->bay;
            ZPort* peer = entry->port;
            // The producer's export index is found by scanning its exports for the route's peer
            // port; it stays -1 if the producer is null or the peer is not among its exports.
            int exportIndex = -1;
            for (int e = 0; producer && e < producer->CountExports(); ++e)
                if (producer->GetExport(e) == peer)
                    exportIndex = e;
            const int before = port->CountRoutes();
            RemoveRoute(last, producer, exportIndex);
            // If RemoveRoute did not drop the entry, it is removed from the port directly, so the
            // loop moves on to the next route.
            if (port->CountRoutes() == before)
                port->RemoveRouteEntry(producer, peer);
        }
        delete RemoveImport(last);
    }
    while (CountImports() < count) {
        auto* port = new ZSignalPort("input", ZPort::kAudio);
        PublishImport(port);
        // New inputs get their buffer at once, on the calling thread, not in ProcessBlock.
        port->AllocateBuffer();
    }
    mInputCount = count;
}

void ZThruBay::ProcessBlock(int64_t, uint64_t count, int)
{
    ZPort* source = nullptr;
    for (int i = 0; i < CountExports(); ++i) {
        // Past the last import, source keeps the last import, so with 1 input and 2 outputs both
        // outputs carry input 0; with no imports it stays null.
        if (i < CountImports())
            source = mImports[static_cast<std::size_t>(i)];
        ZSignalPort* out = mExports[static_cast<std::size_t>(i)]->AsSignalPort();
        if (!out)
            continue;
        ZSignalPort* in = source ? source->AsSignalPort() : nullptr;
        ZBuffer* from = in ? in->GetBuffer() : nullptr;
        ZBuffer* own = out->GetOwnBuffer();
        // An output with no input buffer, or without its own buffer, falls back to its own buffer
        // with no valid frames and is marked not safe.
        if (!from || !own) {
            out->SetBuffer(own);
            out->SetValidCount(0);
            out->SetSafe(false);
            continue;
        }
        // The count is limited by both buffers: count 512, source length 256 and own length 1024
        // give 256 valid frames.
        const uint64_t frames = std::min<uint64_t>({count, from->GetLength(), own->GetLength()});
        // The source's frames are handed on, not copied: the consumers read them
        // in this cycle, before the source runs again, and nobody writes an import.
        out->SetBuffer(from);
        out->SetValidCount(static_cast<uint32_t>(frames));
        out->SetSafe(in->IsSafe());
    }
}

} // namespace osmy
