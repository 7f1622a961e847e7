// Build step: writes the module's control-surface page table (ZDAEPageTable) to the file named,
// from the product's group and the controls of a real-time instance made as a host makes it.
// The file is replaced whole or not at all.

#include "MorvaneGroup.h"
#include "MorvaneProduct.h"
#include "ZDAEPageTable.h"
#include "ZPluginModule.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.xml\n", argc > 0 ? argv[0] : "purlane_dae_pagetable");
        return 2;
    }
    const std::string path = argv[1], temporary = path + ".new";
    try {
        osmy::ZPluginModule::Attach(&osmy::RegisterMorvaneCommands);
        std::unique_ptr<osmy::dae::CEffectGroup> group(osmy::NewMorvaneGroup());
        if (!group)
            throw std::runtime_error("no plug-in group");
        group->Initialize();
        const std::string text = osmy::ZDAEPageTable::Write(osmy::ZDAEPageTable::Read(*group));
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(text.data(), static_cast<std::streamsize>(text.size()));
            file.close();
            if (!file)
                throw std::runtime_error("cannot write " + temporary);
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0)
            throw std::runtime_error("cannot replace " + path);
        return 0;
    } catch (const std::exception& error) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "purlane_dae_pagetable: %s\n", error.what());
        return 1;
    }
}
