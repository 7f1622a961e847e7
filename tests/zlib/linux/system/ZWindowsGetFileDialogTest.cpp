/*
 * Checks the dialog's filter text: the label with the extensions in brackets, a null, the patterns
 * joined by ';', a null and a closing null; with no types both lists are empty.
 */
#include "ZFileType.h"
#include "ZWindowsGetFileDialog.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>

namespace osmy {
namespace {

TEST(ZWindowsGetFileDialogTest, FilterTextEndsEachStringWithANull)
{
    auto type = [](const char* extension) {
        auto t = boost::make_shared<ZFileType>();
        t->SetWinExt(extension);
        return t;
    };
    using namespace std::string_literals;
    const struct
    {
        std::vector<boost::shared_ptr<ZFileType>> types;
        // Built with the s literal so the embedded nulls stay part of the expected string.
        std::string filter;
    } cases[] = {
        {{type("xml"), type("txt")}, "Settings (*.xml;*.txt) \0*.xml;*.txt\0\0"s},
        {{}, "Settings () \0\0\0"s},
    };
    for (const auto& c : cases) {
        ZWindowsGetFileDialog dialog(ZString("Load"), ZString("Settings"), c.types);
        EXPECT_EQ(dialog.GetFilterText(), c.filter);
    }
}

} // namespace
} // namespace osmy
