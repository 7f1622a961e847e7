/*
 * Implements the bay, a node of a processing network that holds import and export ports, may
 * contain child bays, and joins ports with routes. A container is built from XML ("bays", then
 * "routes"), cloned with the routes among its clones rebuilt, written back in the same shape, and
 * torn down by splicing each child out of its chain. Every route is held at both ends: the import
 * port keeps an entry naming the producer and its export, and the export port keeps one naming the
 * consumer and its import. AddRoute and RemoveRoute keep the two ends in step and then call the
 * RouteAttached and RouteDetached hooks. Publishing lists a child's port among the container's own
 * ports, while the port stays owned by the child.
 */
#include "ZBay.h"

#include "ZClassRegistry.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZLooper.h"
#include "ZPort.h"
#include "ZTrace.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace osmy {

namespace {

// A null on either side counts as no match, so a null lookup name finds no bay.
bool SameBayText(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

} // namespace

ZBay::ZBay(const char* name) : ZHandler(name, nullptr) {}

// Routes are read only after every bay in "bays" exists, so a route may name bays in any order.
// Each bay's "class" attribute picks the type that the app's class registry makes.
ZBay::ZBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app) : ZHandler(element, nullptr), mApp(app)
{
    if (!element)
        return;
    if (auto bays = element->FindFirstChild("bays")) {
        for (int i = 0, n = bays->CountChildren(); i < n; ++i) {
            auto child = bays->GetChild(i);
            if (!child || !child->IsTag("bay"))
                continue;
            const char* childName = child->GetAttribute("name");
            const char* className = child->GetAttribute("class");
            const std::string nameText = childName ? childName : "";
            const std::string classText = className ? className : "";
            ZTRACE("Bay '%s' is adding an instance of class '%s' named '%s'\n", GetName(), classText.c_str(),
                   nameText.c_str());
            // The registry is looked up for each child, so a "bays" element with no "bay" children
            // needs no registry.
            ZClassRegistry* registry = ZClassRegistry::ForApp(app);
            if (!registry)
                ZTHROW(ZException::kFailed, "No class registry to make the bays of a network");
            boost::shared_ptr<ZObject> object = registry->CreateObject(classText.c_str(), child);
            // Whatever the registry returns must be a ZBay; any other object, or none, stops
            // construction with kFailed.
            boost::shared_ptr<ZBay> bay = boost::dynamic_pointer_cast<ZBay>(object);
            if (!bay) {
                std::string text = "ERROR (ZBay::ZBay(xml)) '" + classText + "' class (name='" + nameText +
                                   "') found in XML, unable to make instance!\n";
                throw ZException(ZException::kFailed, ZString(text.c_str()), ZString("ZBay"), __LINE__);
            }
            AddBay(bay);
        }
    }
    if (auto routes = element->FindFirstChild("routes")) {
        for (int i = 0, n = routes->CountChildren(); i < n; ++i) {
            auto route = routes->GetChild(i);
            if (!route || !route->IsTag("route"))
                continue;
            // When two children share a name, the route goes to the one added last.
            ZBay* inBay = FindLastChild(route->GetAttribute("inbay"));
            ZBay* outBay = FindLastChild(route->GetAttribute("outbay"));
            if (!inBay || !outBay)
                continue; // unknown bays are skipped silently
            // Unknown bay names are skipped, but import or export numbers outside a bay's ports
            // make AddRoute throw.
            inBay->AddRoute(route->GetIntAttribute("import"), outBay, route->GetIntAttribute("export"));
        }
    }
}

// The clone takes the source's name, looper and app; a container clone gets a fresh element
// through AddBay.
ZBay::ZBay(const ZBay& other) : ZHandler(other.GetName(), other.GetLooper()), mApp(other.mApp)
{
    // A leaf clones only the ports it owns; ports that it merely published are not copied.
    auto& otherChildren = const_cast<ZLockedList<boost::shared_ptr<ZBay>>&>(other.mChildren).GetItems();
    if (otherChildren.empty()) {
        // A leaf: a clone of each of its own ports, published in the same order.
        for (ZPort* port : other.mImports)
            if (port->GetOwner() == &other)
                PublishImport(port->Clone());
        for (ZPort* port : other.mExports)
            if (port->GetOwner() == &other)
                PublishExport(port->Clone());
        return;
    }

    // A container: clone each child, and each bay outside that feeds one.
    std::map<const ZBay*, ZBay*> clones;
    std::vector<const ZBay*> sources;
    for (int i = 0, n = other.CountChildren(); i < n; ++i) {
        boost::shared_ptr<ZBay> child = other.GetChild(i);
        if (!child)
            ZTHROW(ZException::kFailed, "Couldn't find bay!");
        boost::shared_ptr<ZBay> copy = child->Clone();
        clones[child.get()] = copy.get();
        sources.push_back(child.get());
        AddBay(copy);
    }
    // sources grows while it is walked, so any bay outside the container that feeds a child is
    // cloned and added as a child, and its own producers are checked in turn. Example: child C is
    // fed by outside bay P, which is fed by Q; sources becomes C, P, Q, and the clone has three
    // children.
    for (std::size_t s = 0; s < sources.size(); ++s) {
        for (ZPort* port : sources[s]->mImports) {
            for (int r = 0; r < port->CountRoutes(); ++r) {
                ZBay* producer = port->GetRoute(r)->bay;
                if (producer && !clones.count(producer)) {
                    boost::shared_ptr<ZBay> copy = producer->Clone();
                    clones[producer] = copy.get();
                    sources.push_back(producer);
                    AddBay(copy);
                }
            }
        }
    }
    // Every producer with a bay was cloned by the pass above, so only entries that lack a bay or a
    // port are skipped here.
    for (const ZBay* source : sources) {
        ZBay* consumer = clones[source];
        for (std::size_t i = 0; i < source->mImports.size(); ++i) {
            ZPort* port = source->mImports[i];
            for (int r = 0; r < port->CountRoutes(); ++r) {
                const ZRouteEntry* entry = port->GetRoute(r);
                auto found = clones.find(entry->bay);
                if (found == clones.end() || !entry->port)
                    continue;
                // The import is named by its position in the source's list, and the export by the
                // index stored on the producer's port.
                consumer->AddRoute(static_cast<int>(i), found->second, entry->port->GetIndex());
            }
        }
    }
    // Republish in the order of the source's children, then of their port indices.
    for (const ZBay* source : sources) {
        // For each source, the container's published ports owned by it are sorted by index, and
        // the clone's port at that index is published; stable_sort keeps equal indices in the
        // container's order. Indices beyond the clone's ports are skipped.
        ZBay* copy = clones[source];
        std::vector<ZPort*> imports, exports;
        for (ZPort* port : other.mImports)
            if (port->GetOwner() == source)
                imports.push_back(port);
        for (ZPort* port : other.mExports)
            if (port->GetOwner() == source)
                exports.push_back(port);
        auto byIndex = [](ZPort* a, ZPort* b) { return a->GetIndex() < b->GetIndex(); };
        std::stable_sort(imports.begin(), imports.end(), byIndex);
        std::stable_sort(exports.begin(), exports.end(), byIndex);
        for (ZPort* port : imports)
            if (port->GetIndex() >= 0 && port->GetIndex() < copy->CountImports())
                PublishImport(copy->GetImport(port->GetIndex()));
        for (ZPort* port : exports)
            if (port->GetIndex() >= 0 && port->GetIndex() < copy->CountExports())
                PublishExport(copy->GetExport(port->GetIndex()));
    }
}

// Routes are cut first so that no other bay keeps entries pointing at these ports. Removing a port
// clears its owner only when this bay owned it, so only this bay's own ports go on the deletion
// list. Ports published from children keep their child as owner and are not deleted here.
ZBay::~ZBay()
{
    DisconnectAll();
    ZLockedList<ZPort*> portDeletionList("portDeletionList");
    while (!mImports.empty()) {
        ZPort* port = RemoveImport(0);
        if (port && port->GetOwner() == nullptr)
            portDeletionList.PushBack(port);
    }
    while (!mExports.empty()) {
        ZPort* port = RemoveExport(0);
        if (port && port->GetOwner() == nullptr)
            portDeletionList.PushBack(port);
    }
    // Each child is read under the list's lock but spliced without holding it, because SpliceOut
    // changes routes on other bays. It is popped only afterwards, so the list keeps the child
    // alive while it is spliced. Splicing joins the bay that fed the child to the bay it fed, so
    // removing a child from a chain leaves the chain whole.
    for (;;) {
        boost::shared_ptr<ZBay> child;
        {
            ZSemaphoreLocker lock(mChildren.GetLock());
            if (mChildren.IsEmpty())
                break;
            child = mChildren.GetItems().front();
        }
        child->SpliceOut();
        child->SetParent(nullptr);
        {
            ZSemaphoreLocker lock(mChildren.GetLock());
            mChildren.GetItems().pop_front();
        }
        // Dropping what may be the last reference runs this same teardown on the child and its own
        // children.
        child.reset();
    }
    // This bay's own ports are deleted only after every child is gone.
    for (ZPort* port : portDeletionList.GetItems())
        delete port;
    portDeletionList.ClearNodes();
    mElement.reset();
}

bool ZBay::IsKindOf(const char* className) const
{
    if (SameBayText(className, "ZBayClass"))
        return true;
    return ZHandler::IsKindOf(className);
}

const char* ZBay::GetClassName() const
{
    return "ZBayClass";
}

// The "name" and "class" attributes written here are the ones that the XML constructor and Restore
// read back.
boost::shared_ptr<ZXMLElement> ZBay::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bay"));
    element->SetAttribute("name", GetName());
    element->SetAttribute("class", GetClassName());
    return element;
}

// A leaf writes only its element, and only if that element is archivable. A container writes
// "bays" with each child's extract, and "routes" with one entry for each route into a child's
// import, even when the producer is outside the container. It then writes one "publish" entry for
// each published port, naming the owner bay and the port's index; ReadPublications reads these
// entries.
void ZBay::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (!element)
        return;
    if (CountChildren() == 0) {
        boost::shared_ptr<ZElement> own = GetElement();
        if (own && own->IsArchivable())
            element->WriteChild(own->Extract(), 0);
        return;
    }
    boost::shared_ptr<ZXMLElement> bays(new ZXMLElement("bays"));
    boost::shared_ptr<ZXMLElement> routes(new ZXMLElement("routes"));
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems()) {
        bays->WriteChild(child->Extract(), 0);
        for (ZPort* port : child->mImports) {
            for (int r = 0; r < port->CountRoutes(); ++r) {
                const ZRouteEntry* entry = port->GetRoute(r);
                // Entries without a bay or a port cannot be named in XML and are left out.
                if (!entry->bay || !entry->port)
                    continue;
                boost::shared_ptr<ZXMLElement> route(new ZXMLElement("route"));
                route->SetAttribute("outbay", entry->bay->GetName());
                route->SetIntAttribute("export", entry->port->GetIndex());
                route->SetAttribute("inbay", child->GetName());
                route->SetIntAttribute("import", port->GetIndex());
                routes->WriteChild(route, 0);
            }
        }
    }
    element->WriteChild(bays, 0);
    element->WriteChild(routes, 0);
    for (ZPort* port : mImports) {
        boost::shared_ptr<ZXMLElement> publish(new ZXMLElement("publish"));
        publish->SetAttribute("bay", port->GetOwner() ? port->GetOwner()->GetName() : "");
        publish->SetIntAttribute("import", port->GetIndex());
        element->WriteChild(publish, 0);
    }
    for (ZPort* port : mExports) {
        boost::shared_ptr<ZXMLElement> publish(new ZXMLElement("publish"));
        publish->SetAttribute("bay", port->GetOwner() ? port->GetOwner()->GetName() : "");
        publish->SetIntAttribute("export", port->GetIndex());
        element->WriteChild(publish, 0);
    }
}

// A container hands each "bay" element to the first child with that name and skips unknown names;
// it never restores an element of its own. A leaf restores its element from an "element" child.
void ZBay::Restore(boost::shared_ptr<ZXMLElement> element)
{
    if (!element)
        return;
    if (auto bays = element->FindFirstChild("bays")) {
        for (int i = 0, n = bays->CountChildren(); i < n; ++i) {
            auto child = bays->GetChild(i);
            if (!child || !child->IsTag("bay"))
                continue;
            if (boost::shared_ptr<ZBay> bay = FindBay(child->GetAttribute("name")))
                bay->Restore(child);
        }
        return;
    }
    if (auto saved = element->FindFirstChild("element"))
        if (boost::shared_ptr<ZElement> own = GetElement())
            own->Restore(saved);
}

void ZBay::Dump() {}

// Once the bay is on a looper, the handler's app is used; before that, the app given at
// construction is used, which the name-only constructor leaves unset.
ZApp* ZBay::GetApp()
{
    if (GetLooper())
        return ZHandler::GetApp();
    return mApp;
}

// Children are set first, so the whole tree ends up on the same looper.
void ZBay::SetLooper(ZLooper* looper)
{
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        child->SetLooper(looper);
    ZHandler::SetLooper(looper);
}

void ZBay::HandleZMessage(boost::shared_ptr<ZMessage>) {}

void ZBay::DocumentChanged() {}
void ZBay::AddImportPort(ZPort*) {}
void ZBay::AddExportPort(ZPort*) {}
void ZBay::RemoveImportPort(ZPort*) {}
void ZBay::RemoveExportPort(ZPort*) {}
void ZBay::RouteAttached(int, ZBay*, int) {}
void ZBay::RouteDetached(int, ZBay*, int) {}
void ZBay::ControlRangeChanged(ZPort*) {}

// Out-of-range indices or a null producer give false instead of throwing.
bool ZBay::IsRouted(int importIndex, ZBay* producer, int exportIndex)
{
    if (!producer || importIndex < 0 || importIndex >= CountImports() || exportIndex < 0 ||
        exportIndex >= producer->CountExports())
        return false;
    return mImports[static_cast<std::size_t>(importIndex)]->HasRoute(
        producer, producer->mExports[static_cast<std::size_t>(exportIndex)]);
}

// Both ports are checked for capacity before either entry is added, so a throw never leaves half a
// route. Both entries exist before either port's RouteAdded runs. A control export takes the range
// of the import it feeds: an import with range 0..1 sets the export to 0..1, so the route added
// last decides the range.
void ZBay::AddRoute(int importIndex, ZBay* producer, int exportIndex)
{
    if (!producer)
        ZTHROW(ZException::kFailed, "Route without a producing bay");
    ZTRACE("routing import %d on %s, to export %d on %s\n", importIndex, GetName(), exportIndex,
           producer->GetName());
    if (importIndex < 0 || importIndex >= CountImports()) {
        std::string text = std::string("Route to import ") + std::to_string(importIndex) + " of bay '" +
                           GetName() + "', which has " + std::to_string(CountImports()) + " imports";
        ZTHROW(ZException::kFailed, text.c_str());
    }
    if (exportIndex < 0 || exportIndex >= producer->CountExports()) {
        std::string text = std::string("Route from export ") + std::to_string(exportIndex) + " of bay '" +
                           producer->GetName() + "', which has " + std::to_string(producer->CountExports()) +
                           " exports";
        ZTHROW(ZException::kFailed, text.c_str());
    }
    ZPort* in = mImports[static_cast<std::size_t>(importIndex)];
    ZPort* out = producer->mExports[static_cast<std::size_t>(exportIndex)];
    if (in->CountRoutes() >= static_cast<int>(ZPort::kMaxRoutes) ||
        out->CountRoutes() >= static_cast<int>(ZPort::kMaxRoutes))
        ZTHROW(ZException::kFailed, "Too many routes on one port");
    int inEntry = in->AddRouteEntry(producer, out);
    int outEntry = out->AddRouteEntry(this, in);
    in->RouteAdded(producer, out, inEntry);
    out->RouteAdded(this, in, outEntry);
    if (out->GetType() == ZPort::kControl)
        out->SetControlRange(in->GetRangeMin(), in->GetRangeMax());
    RouteAttached(importIndex, producer, exportIndex);
}

// Bad arguments are ignored. Each port is told only if its entry existed (index >= 0), and the
// hook runs if either end had one.
void ZBay::RemoveRoute(int importIndex, ZBay* producer, int exportIndex)
{
    if (!producer || importIndex < 0 || importIndex >= CountImports() || exportIndex < 0 ||
        exportIndex >= producer->CountExports())
        return;
    ZPort* in = mImports[static_cast<std::size_t>(importIndex)];
    ZPort* out = producer->mExports[static_cast<std::size_t>(exportIndex)];
    int inEntry = in->RemoveRouteEntry(producer, out);
    int outEntry = out->RemoveRouteEntry(this, in);
    if (inEntry >= 0)
        in->RouteRemoved(producer, out, inEntry);
    if (outEntry >= 0)
        out->RouteRemoved(this, in, outEntry);
    if (inEntry >= 0 || outEntry >= 0)
        RouteDetached(importIndex, producer, exportIndex);
}

void ZBay::SetParent(ZBay* parent)
{
    mParent = parent;
}

boost::shared_ptr<ZBay> ZBay::Clone()
{
    return boost::shared_ptr<ZBay>(new ZBay(*this));
}

boost::shared_ptr<ZElement> ZBay::GetElement()
{
    return mElement;
}

// Adding first to the "ZBay" group means that a later AddBay reuses that group instead of making
// "ContainerBay".
void ZBay::AddElement(boost::shared_ptr<ZElement> element)
{
    if (!mElement)
        mElement.reset(new ZElement("ZBay", ZGROUP, GetLooper()));
    if (element)
        mElement->AddChildElement(element);
}

// A child's element is added only if the child already has one at this point.
void ZBay::AddBay(boost::shared_ptr<ZBay> child)
{
    if (!child)
        return;
    child->SetParent(this);
    mChildren.PushBack(child);
    if (!mElement)
        mElement.reset(new ZElement("ContainerBay", ZGROUP, GetLooper()));
    if (boost::shared_ptr<ZElement> element = child->GetElement())
        mElement->AddChildElement(element);
}

boost::shared_ptr<ZBay> ZBay::GetChild(int index) const
{
    if (index < 0)
        return boost::shared_ptr<ZBay>();
    return mChildren.At(static_cast<std::size_t>(index));
}

// Gives the first child with the name, while FindLastChild gives the last; Restore uses the first,
// and the XML constructor and ReadPublications use the last.
boost::shared_ptr<ZBay> ZBay::FindBay(const char* name) const
{
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        if (SameBayText(child->GetName(), name))
            return child;
    return boost::shared_ptr<ZBay>();
}

ZBay* ZBay::FindLastChild(const char* name) const
{
    ZBay* found = nullptr;
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        if (SameBayText(child->GetName(), name))
            found = child.get();
    return found;
}

// This bay's DocumentChanged runs before its children receive the document.
void ZBay::SetDocument(ZAudioDocument* document)
{
    mDocument = document;
    DocumentChanged();
    for (const boost::shared_ptr<ZBay>& child : mChildren.GetItems())
        child->SetDocument(document);
}

ZPort* ZBay::GetImport(int index) const
{
    if (index < 0 || index >= CountImports())
        ZTHROW(ZException::kFailed, "Import index outside the bay's imports");
    return mImports[static_cast<std::size_t>(index)];
}

ZPort* ZBay::GetExport(int index) const
{
    if (index < 0 || index >= CountExports())
        ZTHROW(ZException::kFailed, "Export index outside the bay's exports");
    return mExports[static_cast<std::size_t>(index)];
}

// A port with no owner is claimed: its direction is set, this bay becomes its owner, and its index
// is its position here. A port that is already owned keeps its owner and index, so a child's
// import 2 published as the container's first import still reports index 2.
void ZBay::PublishImport(ZPort* port)
{
    if (!port)
        return;
    if (!port->GetOwner()) {
        port->SetDirection(ZPort::kImport);
        port->SetOwner(this);
        port->SetIndex(CountImports());
    }
    mImports.push_back(port);
    AddImportPort(port);
}

void ZBay::PublishExport(ZPort* port)
{
    if (!port)
        return;
    if (!port->GetOwner()) {
        port->SetDirection(ZPort::kExport);
        port->SetOwner(this);
        port->SetIndex(CountExports());
    }
    mExports.push_back(port);
    AddExportPort(port);
}

// Later ports shift down in the list, but their stored indices are left as they were. Ownership is
// cleared only if this bay held it, and the port is returned, not deleted.
ZPort* ZBay::RemoveImport(int index)
{
    if (index < 0 || index >= CountImports())
        return nullptr;
    ZPort* port = mImports[static_cast<std::size_t>(index)];
    mImports.erase(mImports.begin() + index);
    if (port->GetOwner() == this)
        port->SetOwner(nullptr);
    RemoveImportPort(port);
    return port;
}

ZPort* ZBay::RemoveExport(int index)
{
    if (index < 0 || index >= CountExports())
        return nullptr;
    ZPort* port = mExports[static_cast<std::size_t>(index)];
    mExports.erase(mExports.begin() + index);
    if (port->GetOwner() == this)
        port->SetOwner(nullptr);
    RemoveExportPort(port);
    return port;
}

// Routes are removed from the front entry until none remain. The peer's port position is found by
// searching its list. If RemoveRoute did not shrink the count (for example, the peer port was not
// found and the index stayed -1), the entry is dropped directly so that the loop ends.
void ZBay::DisconnectAll()
{
    for (int i = 0; i < CountImports(); ++i) {
        ZPort* port = mImports[static_cast<std::size_t>(i)];
        while (port->CountRoutes() > 0) {
            ZRouteEntry entry = *port->GetRoute(0);
            int before = port->CountRoutes();
            if (entry.bay && entry.port) {
                int exportIndex = -1;
                for (int e = 0; e < entry.bay->CountExports(); ++e)
                    if (entry.bay->mExports[static_cast<std::size_t>(e)] == entry.port)
                        exportIndex = e;
                RemoveRoute(i, entry.bay, exportIndex);
            }
            if (port->CountRoutes() == before)
                port->RemoveRouteEntry(entry.bay, entry.port); // a dangling entry
        }
    }
    for (int e = 0; e < CountExports(); ++e) {
        ZPort* port = mExports[static_cast<std::size_t>(e)];
        while (port->CountRoutes() > 0) {
            ZRouteEntry entry = *port->GetRoute(0);
            int before = port->CountRoutes();
            if (entry.bay && entry.port) {
                int importIndex = -1;
                for (int i = 0; i < entry.bay->CountImports(); ++i)
                    if (entry.bay->mImports[static_cast<std::size_t>(i)] == entry.port)
                        importIndex = i;
                entry.bay->RemoveRoute(importIndex, this, e);
            }
            if (port->CountRoutes() == before)
                port->RemoveRouteEntry(entry.bay, entry.port);
        }
    }
}

// Import i is paired with export i. Where both have a route, the first upstream route and the
// first downstream route are removed, and if the two port types match the producer is linked
// straight to the consumer. Example: A export 0 feeds import 0 and export 0 feeds B import 1;
// afterwards A export 0 feeds B import 1. Any other routes are then cut by DisconnectAll.
void ZBay::SpliceOut()
{
    const int n = std::min(CountImports(), CountExports());
    for (int i = 0; i < n; ++i) {
        ZPort* in = mImports[static_cast<std::size_t>(i)];
        ZPort* out = mExports[static_cast<std::size_t>(i)];
        const ZRouteEntry* up = in->GetRoute(0);
        const ZRouteEntry* down = out->GetRoute(0);
        if (!up || !down || !up->bay || !down->bay || !up->port || !down->port)
            continue;
        ZBay* producer = up->bay;
        ZPort* producerPort = up->port;
        ZBay* consumer = down->bay;
        ZPort* consumerPort = down->port;
        int consumerImport = -1;
        for (int k = 0; k < consumer->CountImports(); ++k)
            if (consumer->mImports[static_cast<std::size_t>(k)] == consumerPort)
                consumerImport = k;
        int producerExport = -1;
        for (int k = 0; k < producer->CountExports(); ++k)
            if (producer->mExports[static_cast<std::size_t>(k)] == producerPort)
                producerExport = k;
        consumer->RemoveRoute(consumerImport, this, i);
        RemoveRoute(i, producer, producerExport);
        if (in->GetType() == out->GetType() && consumerImport >= 0 && producerExport >= 0)
            consumer->AddRoute(consumerImport, producer, producerExport);
    }
    DisconnectAll();
}

// present is checked before the push, so with distinct off a bay reached twice is listed twice but
// walked only once. Example: A feeds B and C, and both feed D; D's recursive upstream set is B, A,
// C, A, or B, A, C with distinct on.
void ZBay::CollectSet(ZLockedList<ZBay*>& set, bool upstream, bool recursive, bool distinct)
{
    const std::vector<ZPort*>& ports = upstream ? mImports : mExports;
    for (ZPort* port : ports) {
        for (int r = 0; r < port->CountRoutes(); ++r) {
            ZBay* bay = port->GetRoute(r)->bay;
            if (!bay)
                continue;
            const auto& items = set.GetItems();
            bool present = std::find(items.begin(), items.end(), bay) != items.end();
            if (distinct && present)
                continue;
            set.PushBack(bay);
            // A bay already seen has contributed its own set; this also ends cycles.
            if (recursive && !present)
                bay->CollectSet(set, upstream, recursive, distinct);
        }
    }
}

// Each call fills a new list, so results never share state between calls.
boost::shared_ptr<ZLockedList<ZBay*>> ZBay::UpstreamSet(bool recursive, bool distinct)
{
    boost::shared_ptr<ZLockedList<ZBay*>> set(new ZLockedList<ZBay*>("Above List"));
    CollectSet(*set, true, recursive, distinct);
    return set;
}

boost::shared_ptr<ZLockedList<ZBay*>> ZBay::DownstreamSet(bool recursive, bool distinct)
{
    boost::shared_ptr<ZLockedList<ZBay*>> set(new ZLockedList<ZBay*>("Above List"));
    CollectSet(*set, false, recursive, distinct);
    return set;
}

void ZBay::DumpBays()
{
    ZTRACE("----  %s  -----\n", GetName());
    ZTRACE("%ld imports\n", static_cast<long>(CountImports()));
    for (int i = 0; i < CountImports(); ++i) {
        ZPort* port = mImports[static_cast<std::size_t>(i)];
        ZTRACE("  import %ld : %s\n", static_cast<long>(i), port->GetName());
        ZTRACE("  %ld routes\n", static_cast<long>(port->CountRoutes()));
        for (int r = 0; r < port->CountRoutes(); ++r) {
            const ZRouteEntry* entry = port->GetRoute(r);
            std::printf("     route %d connected to export %d on bay %s\n", r,
                        entry->port ? entry->port->GetIndex() : -1, entry->bay ? entry->bay->GetName() : "");
        }
    }
    ZTRACE("%ld exports\n", static_cast<long>(CountExports()));
    for (int e = 0; e < CountExports(); ++e) {
        ZPort* port = mExports[static_cast<std::size_t>(e)];
        ZTRACE("  export %ld : %s\n", static_cast<long>(e), port->GetName());
        ZTRACE("  %ld routes\n", static_cast<long>(port->CountRoutes()));
        for (int r = 0; r < port->CountRoutes(); ++r) {
            const ZRouteEntry* entry = port->GetRoute(r);
            ZTRACE("     route %ld connected to export %ld on bay %s\n", static_cast<long>(r),
                   static_cast<long>(entry->port ? entry->port->GetIndex() : -1),
                   entry->bay ? entry->bay->GetName() : "");
        }
    }
}

// Entries are read in order, and that order decides the positions of the container's published
// ports. The import is checked first, so an entry with both attributes at zero or above publishes
// only the import. Unknown bays are skipped, and an index beyond the child's ports throws.
void ZBay::ReadPublications(const boost::shared_ptr<ZXMLElement>& element)
{
    if (!element)
        return;
    for (int i = 0, n = element->CountChildren(); i < n; ++i) {
        auto publish = element->GetChild(i);
        if (!publish || !publish->IsTag("publish"))
            continue;
        ZBay* child = FindLastChild(publish->GetAttribute("bay"));
        if (!child)
            continue;
        const int importIndex = publish->GetIntAttribute("import");
        const int exportIndex = publish->GetIntAttribute("export");
        if (importIndex >= 0) {
            if (importIndex >= child->CountImports())
                ZTHROW(ZException::kFailed, "Published import index outside the bay's imports");
            PublishImport(child->GetImport(importIndex));
        } else if (exportIndex >= 0) {
            if (exportIndex >= child->CountExports())
                ZTHROW(ZException::kFailed, "Published export index outside the bay's exports");
            PublishExport(child->GetExport(exportIndex));
        }
    }
}

} // namespace osmy
