#pragma once

#include "ZHandler.h"
#include "ZLockedList.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace osmy {

class ZAudioDocument;
class ZElement;
class ZPort;
class ZSignalBay;
class ZXMLElement;

// A node of the processing graph: a named handler with child bays and ordered
// import and export ports. A bay with children is a container: it processes
// nothing and lends (publishes) some of its children's ports to the outside.
// Routes join an export of one bay to an import of another and are always
// added and removed on the consuming bay.
//
// Threads: the tree, ports and routes are changed off the audio thread and
// never while a processing cycle runs (see ZSignalLooper's reconfiguration guard).
class ZBay : public ZHandler
{
public:
    explicit ZBay(const char* name);
    // Builds the children ("bays") and routes ("routes") of a network element;
    // children are made by the class registry of the application.
    ZBay(const boost::shared_ptr<ZXMLElement>& element, ZApp* app);
    ~ZBay() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override;
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Restore(boost::shared_ptr<ZXMLElement> element) override;
    void Dump() override;
    ZApp* GetApp() override;
    // Children first, then the bay itself.
    void SetLooper(ZLooper* looper) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;

    virtual void DocumentChanged();
    virtual void AddImportPort(ZPort* port);
    virtual void AddExportPort(ZPort* port);
    virtual void RemoveImportPort(ZPort* port);
    virtual void RemoveExportPort(ZPort* port);
    virtual void RouteAttached(int importIndex, ZBay* producer, int exportIndex);
    virtual void RouteDetached(int importIndex, ZBay* producer, int exportIndex);
    virtual bool IsRouted(int importIndex, ZBay* producer, int exportIndex);
    // Throws ZException -1 for a port index outside either bay's lists or a
    // port whose route capacity is spent; nothing changes then.
    virtual void AddRoute(int importIndex, ZBay* producer, int exportIndex);
    virtual void RemoveRoute(int importIndex, ZBay* producer, int exportIndex);
    virtual void SetParent(ZBay* parent);
    virtual boost::shared_ptr<ZBay> Clone();
    virtual boost::shared_ptr<ZElement> GetElement();
    virtual void AddElement(boost::shared_ptr<ZElement> element);
    virtual void ControlRangeChanged(ZPort* port);
    virtual void DumpBays();
    // Non-null for signal bays: the processing cycle asks this of every port's
    // owner, so it is a field read (set by ZSignalBay), not a cast or a call.
    ZSignalBay* AsSignalBay() const { return mSignalBay; }

    // Tree.
    void AddBay(boost::shared_ptr<ZBay> child);
    int CountChildren() const { return static_cast<int>(mChildren.Size()); }
    boost::shared_ptr<ZBay> GetChild(int index) const;
    // First direct child of exactly that name, or null.
    boost::shared_ptr<ZBay> FindBay(const char* name) const;
    ZBay* GetParent() const { return mParent; }
    void SetDocument(ZAudioDocument* document);
    ZAudioDocument* GetDocument() const { return mDocument; }

    // Ports. GetImport/GetExport throw ZException -1 for an index outside the list.
    int CountImports() const { return static_cast<int>(mImports.size()); }
    int CountExports() const { return static_cast<int>(mExports.size()); }
    ZPort* GetImport(int index) const;
    ZPort* GetExport(int index) const;
    void PublishImport(ZPort* port);
    void PublishExport(ZPort* port);
    ZPort* RemoveImport(int index);
    ZPort* RemoveExport(int index);

    void DisconnectAll();
    void SpliceOut();
    // Bays named by the routes of the import (upstream) or export (downstream) ports.
    boost::shared_ptr<ZLockedList<ZBay*>> UpstreamSet(bool recursive, bool distinct);
    boost::shared_ptr<ZLockedList<ZBay*>> DownstreamSet(bool recursive, bool distinct);

protected:
    // `this` as a ZSignalBay, set by ZSignalBay's constructors (never copied).
    ZSignalBay* mSignalBay = nullptr;
    // For Clone: same name and looper, a copy of the ports (leaf) or of the
    // children, their feeding bays, routes and publications (container).
    ZBay(const ZBay& other);

    // The first child of that name counting from the end (the last one wins), or null.
    ZBay* FindLastChild(const char* name) const;
    void ReadPublications(const boost::shared_ptr<ZXMLElement>& element);

    ZApp* mApp = nullptr;
    std::vector<ZPort*> mImports;
    std::vector<ZPort*> mExports;
    ZLockedList<boost::shared_ptr<ZBay>> mChildren{"baylist"};
    ZBay* mParent = nullptr;
    ZAudioDocument* mDocument = nullptr;
    boost::shared_ptr<ZElement> mElement;

private:
    void CollectSet(ZLockedList<ZBay*>& set, bool upstream, bool recursive, bool distinct);
};

} // namespace osmy
