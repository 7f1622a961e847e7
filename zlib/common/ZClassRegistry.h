#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace osmy {

class ZApp;
class ZObject;
class ZXMLElement;

// Makes one class's objects from their XML elements.
class ZCreator {
public:
    virtual void CreateInstance(boost::shared_ptr<ZObject>& result,
                                const boost::shared_ptr<ZXMLElement>& element) = 0;
    virtual ~ZCreator() = default;
};

// Constructs T(element, application). Instantiate it where ZApp converts to
// the parameter type T's constructor takes (include ZApp.h there when T takes a looper).
template <class T>
class ZStandardCreator : public ZCreator {
public:
    explicit ZStandardCreator(ZApp* app) : mApp(app) {}
    void CreateInstance(boost::shared_ptr<ZObject>& result,
                        const boost::shared_ptr<ZXMLElement>& element) override
    {
        result = boost::shared_ptr<ZObject>(new T(element, mApp));
    }

private:
    ZApp* mApp;
};

// Registry name (class name + "Class", case-sensitive) to creator; one per
// application. Not locked: filled and used on the thread that builds the application.
class ZClassRegistry {
public:
    explicit ZClassRegistry(ZApp* app);
    ~ZClassRegistry();

    ZClassRegistry(const ZClassRegistry&) = delete;
    ZClassRegistry& operator=(const ZClassRegistry&) = delete;

    // Takes ownership. When the name is taken the first creator stays and the
    // new one is deleted at once; the result says whether it was inserted.
    bool RegisterClass(std::string_view name, ZCreator* creator);
    bool RegisterClass(std::string_view name, std::unique_ptr<ZCreator> creator);
    template <class T>
    bool RegisterStandard(std::string_view name)
    {
        return RegisterClass(name, std::make_unique<ZStandardCreator<T>>(mApp));
    }

    bool IsRegistered(std::string_view name) const;
    // The names in the order they were registered (the framework set first, in its order).
    const std::vector<std::string>& RegisteredNames() const { return mOrder; }

    // Throws ZException (-1, "Unregistered Class <name> found in xml\n") for
    // an unknown name; a constructor's exception passes through unchanged.
    boost::shared_ptr<ZObject> CreateObject(const char* name,
                                            const boost::shared_ptr<ZXMLElement>& element);

    ZApp* GetApp() const { return mApp; }

    // The registry of an application, or null. Lets code that only knows a
    // handler's application reach its registry.
    static ZClassRegistry* ForApp(ZApp* app);

private:
    ZApp* mApp;
    std::map<std::string, std::unique_ptr<ZCreator>, std::less<>> mCreators;
    std::vector<std::string> mOrder;
};

// The framework class set: the classes every application registers in its
// constructor. Each library adds its own entries once, at module attach,
// before an application is made; RegisterFrameworkClasses registers them in
// the set's fixed order.
using ZCreatorMaker = std::unique_ptr<ZCreator> (*)(ZApp* app);

template <class T>
std::unique_ptr<ZCreator> MakeStandardCreator(ZApp* app)
{
    return std::make_unique<ZStandardCreator<T>>(app);
}

// Adding a name twice keeps the first maker.
void AddFrameworkClass(std::string_view name, ZCreatorMaker maker);
void RegisterFrameworkClasses(ZClassRegistry& registry);
// Names of the set in registration order (those added so far).
std::size_t CountFrameworkClasses();
// The names added so far, in registration order.
std::vector<std::string> FrameworkClassNames();

// For tests that fill the set themselves: takes the process-wide set out
// (leaving it empty) and puts it back when destroyed, so such a test leaves
// the process as it found it for the tests that run after it.
class ZFrameworkClassSetSwap {
public:
    ZFrameworkClassSetSwap();
    ~ZFrameworkClassSetSwap();
    ZFrameworkClassSetSwap(const ZFrameworkClassSetSwap&) = delete;
    ZFrameworkClassSetSwap& operator=(const ZFrameworkClassSetSwap&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> mSaved;
};

} // namespace osmy
