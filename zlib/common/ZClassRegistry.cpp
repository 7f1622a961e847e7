/*
 * Keeps two process-wide tables, each behind its own mutex: a map from each application to its
 * class registry, and the framework class set, a list of name and maker pairs ordered by rank. A
 * registry owns the creators it maps names to and records the order they were registered in.
 * RegisterFrameworkClasses copies the set and registers each entry in that order. Function-local
 * statics make each table exist before its first use.
 */
#include "ZClassRegistry.h"

#include "ZException.h"
#include "ZFrameworkClasses.h"
#include "ZObject.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

namespace osmy {

namespace {

std::mutex& RegistriesLock()
{
    static std::mutex lock;
    return lock;
}

std::map<ZApp*, ZClassRegistry*>& Registries()
{
    static std::map<ZApp*, ZClassRegistry*> registries;
    return registries;
}


struct FrameworkClass {
    std::string name;
    ZCreatorMaker maker;
    std::size_t rank;
};

std::mutex& FrameworkLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<FrameworkClass>& FrameworkSet()
{
    static std::vector<FrameworkClass> set;
    return set;
}

// The rank is the name's index in kFrameworkClassNames. A name not listed there ranks after all of
// them, by how many entries the set held when it was added: with N listed names, one added to a
// set of 3 gets N + 3.
std::size_t FrameworkRank(std::string_view name, std::size_t added)
{
    auto found = std::find(std::begin(kFrameworkClassNames), std::end(kFrameworkClassNames), name);
    if (found != std::end(kFrameworkClassNames)) {
        return static_cast<std::size_t>(found - std::begin(kFrameworkClassNames));
    }
    return std::size(kFrameworkClassNames) + added;
}

} // namespace

ZClassRegistry::ZClassRegistry(ZApp* app) : mApp(app)
{
    if (app != nullptr) {
        std::lock_guard<std::mutex> guard(RegistriesLock());
        // A second registry for the same application replaces the first in the map.
        Registries()[app] = this;
    }
}

ZClassRegistry::~ZClassRegistry()
{
    if (mApp != nullptr) {
        std::lock_guard<std::mutex> guard(RegistriesLock());
        auto found = Registries().find(mApp);
        // Erases only its own entry, so destroying a registry that was replaced does not unlist
        // the one that replaced it.
        if (found != Registries().end() && found->second == this) {
            Registries().erase(found);
        }
    }
}

ZClassRegistry* ZClassRegistry::ForApp(ZApp* app)
{
    if (app == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(RegistriesLock());
    auto found = Registries().find(app);
    return found != Registries().end() ? found->second : nullptr;
}

bool ZClassRegistry::RegisterClass(std::string_view name, ZCreator* creator)
{
    // Taken into a unique_ptr at once, so a refused creator is freed by the other overload.
    return RegisterClass(name, std::unique_ptr<ZCreator>(creator));
}

bool ZClassRegistry::RegisterClass(std::string_view name, std::unique_ptr<ZCreator> creator)
{
    if (!creator || mCreators.find(name) != mCreators.end()) {
        return false; // the first creator stays; the new one is freed here
    }
    mCreators.emplace(std::string(name), std::move(creator));
    mOrder.emplace_back(name);
    return true;
}

bool ZClassRegistry::IsRegistered(std::string_view name) const
{
    return mCreators.find(name) != mCreators.end();
}

boost::shared_ptr<ZObject> ZClassRegistry::CreateObject(const char* name,
                                                        const boost::shared_ptr<ZXMLElement>& element)
{
    // A null name is looked up as an empty one.
    std::string_view key(name != nullptr ? name : "");
    auto found = mCreators.find(key);
    if (found == mCreators.end()) {
        std::string text = "Unregistered Class " + std::string(key) + " found in xml\n";
        ZTHROW(ZException::kFailed, text.c_str());
    }
    boost::shared_ptr<ZObject> result;
    found->second->CreateInstance(result, element);
    return result;
}

void AddFrameworkClass(std::string_view name, ZCreatorMaker maker)
{
    if (maker == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(FrameworkLock());
    auto& set = FrameworkSet();
    for (const auto& entry : set) {
        if (entry.name == name) {
            return;
        }
    }
    FrameworkClass entry{std::string(name), maker, FrameworkRank(name, set.size())};
    // upper_bound on rank keeps the set sorted, so listed names come in their kFrameworkClassNames
    // order whatever order the libraries add them in.
    auto at = std::upper_bound(set.begin(), set.end(), entry.rank,
                               [](std::size_t rank, const FrameworkClass& e) { return rank < e.rank; });
    set.insert(at, std::move(entry));
}

void RegisterFrameworkClasses(ZClassRegistry& registry)
{
    std::vector<FrameworkClass> set;
    {
        std::lock_guard<std::mutex> guard(FrameworkLock());
        // The set is copied under the lock and registered outside it, so makers and RegisterClass
        // never run with FrameworkLock held. A name the registry already has keeps its creator,
        // and the newly made one is freed.
        set = FrameworkSet();
    }
    for (const auto& entry : set) {
        registry.RegisterClass(entry.name, entry.maker(registry.GetApp()));
    }
}

std::size_t CountFrameworkClasses()
{
    std::lock_guard<std::mutex> guard(FrameworkLock());
    return FrameworkSet().size();
}

std::vector<std::string> FrameworkClassNames()
{
    std::lock_guard<std::mutex> guard(FrameworkLock());
    std::vector<std::string> names;
    for (const auto& entry : FrameworkSet()) {
        names.push_back(entry.name);
    }
    return names;
}

struct ZFrameworkClassSetSwap::Saved {
    std::vector<FrameworkClass> set;
};

ZFrameworkClassSetSwap::ZFrameworkClassSetSwap() : mSaved(std::make_unique<Saved>())
{
    std::lock_guard<std::mutex> guard(FrameworkLock());
    // Swapping under the lock leaves the process-wide set empty for the test; the destructor swaps
    // back, discarding whatever the test added.
    mSaved->set.swap(FrameworkSet());
}

ZFrameworkClassSetSwap::~ZFrameworkClassSetSwap()
{
    std::lock_guard<std::mutex> guard(FrameworkLock());
    FrameworkSet().swap(mSaved->set);
}

} // namespace osmy
