#pragma once

// The control-surface page table the module carries for the host (resource
// "DXMLPAGETABLE" / "IDR_DXMLPAGETABLE", US English): which control goes on
// which page of each kind of surface, the controls' short names, and the
// real-time types it applies to. No module code reads it. The text is made at
// build time from what a host sees of the module (its group and the controls
// of a real-time instance), so it cannot drift from the controls.

#include "DAETypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace osmy {

class ZDAEPageTable
{
public:
    static constexpr const char* kResourceType = "DXMLPAGETABLE";
    static constexpr const char* kResourceName = "IDR_DXMLPAGETABLE";
    static constexpr const char* kLayoutName = "PageTable 1";

    // One kind of surface: its table type, the controls on a page and the number of pages.
    struct Layout {
        const char* type;
        int pageSize;
        int pages;
    };
    static const std::array<Layout, 8> kLayouts;

    struct Control {
        std::string name;                    // the full name, as the host lists it
        bool discrete = false;               // on/off or discrete
        std::vector<std::string> shortNames; // shorter names the module gives, longest first
    };
    struct RealTimeType {
        dae::OSType id = 0;
        int channels = 1;
    };
    struct Source {
        std::string product;      // the group's first name
        std::string manufacturer; // the manufacturer's first name
        dae::OSType manufacturerID = 0;
        dae::OSType productID = 0;
        std::vector<RealTimeType> types; // in the group's order
        std::vector<Control> controls;   // in the host's order
    };

    // What a host sees: the group's names and real-time types, and the controls of a new
    // instance of the first real-time type (initialised, then released). Throws
    // std::runtime_error when the group has no real-time type or the instance cannot start.
    static Source Read(dae::IDAEGroup& group);
    // The controls of an initialised process, with the short names it gives for each length
    // below the full name's.
    static std::vector<Control> ReadControls(dae::IDAEProcess& process);
    // The XML text. The pages are filled in the host's order of the controls; slots beyond the
    // last control hold a single blank, and controls beyond a table's last page are left out.
    static std::string Write(const Source& source);
};

} // namespace osmy
