/*
 * Keeps one process-wide table, guarded by a mutex, that maps a class name and instance pair to an
 * atom and a copy of the class record. Register, Unregister, IsRegistered and Find each take that
 * lock for their single lookup or change. The resource module handle sits in the same table under
 * the same lock. Atoms count upward from 0xC000. Icon loading always gives 0 and icon destruction
 * does nothing.
 */
#include "ZWindowClassTable.h"

#include <map>
#include <new>
#include <mutex>
#include <utility>

namespace osmy {

namespace {

struct ClassTable
{
    std::mutex mutex;
    std::map<std::pair<std::string, uintptr_t>, std::pair<uint16_t, ZWindowClassRecord>> classes;
    // The atom the next Register hands out. After 0xFFFF is given, the increment wraps to 0, and
    // Register sets it back to 0xC000.
    uint16_t nextAtom = 0xC000;
    uintptr_t resourceModule = 0;
};

ClassTable& Table()
{
    // Never destroyed (a module's detach unregisters its classes after the
    // static destructors ran when the process exits), and not on the heap:
    // once every class is unregistered nothing of it is left allocated.
    alignas(ClassTable) static unsigned char storage[sizeof(ClassTable)];
    // Placement new into static storage builds the table once, on first use, and its destructor
    // never runs.
    static ClassTable* table = new (storage) ClassTable;
    return *table;
}

} // namespace

uint16_t ZWindowClassTable::Register(const ZWindowClassRecord& record)
{
    if (record.className.empty())
        return 0;
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto key = std::make_pair(record.className, record.instance);
    // A second record with the same name and instance is refused with 0, and the first record
    // stays. The same name under another instance is a separate class.
    if (table.classes.count(key))
        return 0;
    // For example, the first class gets 0xC000 and the second 0xC001.
    uint16_t atom = table.nextAtom++;
    if (table.nextAtom == 0)
        table.nextAtom = 0xC000;
    table.classes.emplace(key, std::make_pair(atom, record));
    return atom;
}

bool ZWindowClassTable::Unregister(const std::string& className, uintptr_t instance)
{
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.classes.erase(std::make_pair(className, instance)) > 0;
}

bool ZWindowClassTable::IsRegistered(const std::string& className, uintptr_t instance)
{
    // A null output pointer only asks whether the key exists.
    return Find(className, instance, nullptr);
}

bool ZWindowClassTable::Find(const std::string& className, uintptr_t instance, ZWindowClassRecord* out)
{
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.classes.find(std::make_pair(className, instance));
    if (it == table.classes.end())
        return false;
    if (out)
        *out = it->second.second;
    return true;
}

uintptr_t ZWindowClassTable::GetResourceModule()
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    return Table().resourceModule;
}

void ZWindowClassTable::SetResourceModule(uintptr_t instance)
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    Table().resourceModule = instance;
}

uintptr_t ZWindowClassTable::LoadIcon(int) { return 0; }

void ZWindowClassTable::DestroyIcon(uintptr_t) {}

} // namespace osmy
