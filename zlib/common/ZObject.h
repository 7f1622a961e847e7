#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <string>

namespace osmy {

class ZXMLElement;

// Root of every named, XML-described framework class. Kinds are tested by
// class-name texts ("ZHandlerClass"); the root answers only to "ZObject".
// Objects held by shared pointers can hand themselves out as shared pointers
// (message items that carry objects are shared, never raw).
class ZObject : public boost::enable_shared_from_this<ZObject> {
public:
    ZObject();
    explicit ZObject(const char* name);
    ZObject(const ZObject& other);
    explicit ZObject(const boost::shared_ptr<ZXMLElement>& element);
    ZObject& operator=(const ZObject& other);
    virtual ~ZObject();

    virtual bool IsKindOf(const char* className) const;
    virtual const char* GetClassName() const;
    virtual boost::shared_ptr<ZXMLElement> ExtractHeader();
    virtual void ExtractBody(boost::shared_ptr<ZXMLElement> element);
    virtual void Restore(boost::shared_ptr<ZXMLElement> element);
    virtual void Dump();

    // Null leaves the name unchanged.
    void SetName(const char* name);
    // Valid while the object lives and its name is not replaced.
    const char* GetName() const { return mName.c_str(); }

    // ExtractHeader, then ExtractBody on the element it made.
    boost::shared_ptr<ZXMLElement> Extract();

private:
    std::string mName;
};

} // namespace osmy
