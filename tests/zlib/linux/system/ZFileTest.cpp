/*
 * Tests ZFile against the real file system inside a ZFileTestDir folder. The cases cover typed and
 * raw I/O in native byte order, open modes (1 reads, 2 writes, 3 does both in these tests), error
 * texts and codes, offsets past 32 bits, names and file types, names that are not UTF-8, following
 * symbolic links, descriptor ownership of copies, CopyTo, MoveTo, temporary files and Swap.
 * Failures are injected through ZFile::SetFaultHook, a static hook consulted for each step; the
 * fixture clears it in TearDown so a failing test cannot leave it set for the next one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <boost/make_shared.hpp>

#include "ZBufferedFile.h"
#include "ZException.h"
#include "ZFile.h"
#include "ZFileType.h"
#include "support/ZAlertCapture.h"
#include "support/ZFileTestDir.h"

namespace osmy
{
namespace
{

std::string Utf8(const ZString& text)
{
    return text.ToUTF8String();
}

class ZFileTest : public ::testing::Test
{
protected:
    void TearDown() override { ZFile::SetFaultHook(nullptr); }

    ZFileTestDir dir;
};

// Runs f and returns the message of the ZException it throws, storing the code when asked; the
// "<no exception>" text makes a missing throw show up as a mismatched message. Other exception
// types pass through.
template <typename F> std::string ThrownText(F&& f, int* code = nullptr)
{
    try
    {
        f();
    }
    catch (const ZException& e)
    {
        if (code)
            *code = e.GetCode();
        return Utf8(e.GetMessage());
    }
    return "<no exception>";
}

TEST_F(ZFileTest, TypedAndRawValuesRoundTripInNativeOrder)
{
    const std::string path = dir.Path("data.bin");
    ZFilePtr file = ZFileTestDir::File(path);
    ASSERT_TRUE(file->Open(2, true));
    // Position and size after the three writes are 4 + 2 + 3 = 9, and the integers appear lowest
    // byte first in the expected bytes.
    EXPECT_EQ(file->WriteInt32(0x11223344), 4u);
    EXPECT_EQ(file->WriteInt16(static_cast<int16_t>(0xA1B2)), 2u);
    EXPECT_EQ(file->Write("xyz", 3), 3u);
    EXPECT_EQ(file->GetPosition(), 9);
    EXPECT_EQ(file->GetSize(), 9);
    file->Close();
    // After Close the mode is 0 and the handle is -1.
    EXPECT_EQ(file->GetMode(), 0);
    EXPECT_EQ(file->GetHandle(), -1);

    EXPECT_EQ(ZFileTestDir::Get(path), std::string("\x44\x33\x22\x11\xB2\xA1xyz", 9));

    ASSERT_TRUE(file->Open(1, false));
    int32_t i32 = 0;
    int16_t i16 = 0;
    char raw[8] = {};
    EXPECT_EQ(file->ReadInt32(i32), 4u);
    EXPECT_EQ(file->ReadInt16(i16), 2u);
    EXPECT_EQ(i32, 0x11223344);
    EXPECT_EQ(i16, static_cast<int16_t>(0xA1B2));
    // A short read at the end is a count, not an error.
    EXPECT_EQ(file->Read(raw, sizeof raw), 3u);
    // Reading 8 bytes with only 3 left returns a count of 3.
    EXPECT_EQ(std::string(raw, 3), "xyz");
    EXPECT_EQ(file->Read(raw, sizeof raw), 0u);
    EXPECT_EQ(file->Seek(1), 1);
    EXPECT_EQ(file->Read(raw, 2), 2u);
    // Seeking to 1 lands inside the 32-bit value, so the next two bytes are 0x33 and 0x22.
    EXPECT_EQ(std::string(raw, 2), "\x33\x22");
}

TEST_F(ZFileTest, OpenCreatesMissingFilesAndKeepsAnOpenHandle)
{
    const std::string path = dir.Path("missing.wav");
    ZFilePtr file = ZFileTestDir::File(path);
    EXPECT_FALSE(file->Exists());
    // Opening a missing file for reading creates it, empty.
    ASSERT_TRUE(file->Open(1, false));
    EXPECT_TRUE(file->Exists());
    EXPECT_EQ(file->GetSize(), 0);

    const int handle = file->GetHandle();
    EXPECT_TRUE(file->Open(3, true));
    EXPECT_EQ(file->GetHandle(), handle);
    // Opening an already open file returns true but keeps the old descriptor and mode 1, not the
    // requested mode 3.
    EXPECT_EQ(file->GetMode(), 1);

    // Folders and empty paths are not files.
    EXPECT_FALSE(ZFileTestDir::File(dir.Path(""))->Open(1, false));
    // dir.Path("") names the folder itself, and a default-constructed ZFile has an empty path;
    // neither opens.
    EXPECT_FALSE(boost::make_shared<ZFile>()->Open(3, false));
}

TEST_F(ZFileTest, FailuresRaiseTheirTexts)
{
    const std::string path = dir.Path("f.bin");
    ZFileTestDir::Put(path, "abcd");
    ZFilePtr writer = ZFileTestDir::File(path);
    // writer is write-only and reader read-only on the same file; closed is never opened.
    ASSERT_TRUE(writer->Open(2, false));
    ZFilePtr reader = ZFileTestDir::File(path);
    ASSERT_TRUE(reader->Open(1, false));
    ZFilePtr closed = ZFileTestDir::File(path);
    char buf[4];
    int32_t value = 0;

    struct Case
    {
        const char* what;
        std::function<void()> call;
        int code;
        const char* text;
    };
    // Every case raises code -1 except Rename, which raises -2; a raw read and a typed read on a
    // write-only file give different texts.
    const Case cases[] = {
        {"read write-only", [&] { writer->Read(buf, 4); }, -1, "Unable to read file open write-only."},
        {"typed read write-only", [&] { writer->ReadInt32(value); }, -1, "Unable to read file."},
        {"write read-only", [&] { reader->Write("x", 1); }, -1, "Unable to write to file."},
        {"write closed", [&] { closed->WriteInt16(1); }, -1, "Unable to write to file."},
        {"seek closed", [&] { closed->Seek(0); }, -1, "Unable to seek file as it has not been opened"},
        {"seek negative", [&] { reader->Seek(-5); }, -1, "Unable to seek file"},
        {"unknown mode", [&] { closed->Open(4, false); }, -1, "Unknown File Mode"},
        {"rename", [&] { closed->Rename(ZString("x")); }, -2, "Implement ZFile::Rename"},
    };
    for (const Case& c : cases)
    {
        int code = 0;
        EXPECT_EQ(ThrownText(c.call, &code), c.text) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
    // The failed Open leaves closed still not open, and its GetSize reports 0 although the file
    // holds four bytes.
    EXPECT_FALSE(closed->IsOpen());
    EXPECT_EQ(closed->GetSize(), 0);
}

TEST_F(ZFileTest, OffsetsBeyondFourGiB)
{
    // 5 << 30 is 5 GiB, so far is 5368709123, beyond what 32 bits can hold; seeking there on an
    // empty file and writing four bytes makes the size far + 4.
    const int64_t far = (int64_t(5) << 30) + 3;
    ZFilePtr file = ZFileTestDir::File(dir.Path("big.raw"));
    ASSERT_TRUE(file->Open(3, true));
    EXPECT_EQ(file->Seek(far), far);
    EXPECT_EQ(file->GetPosition(), far);
    EXPECT_EQ(file->WriteInt32(0x7A7B7C7D), 4u);
    EXPECT_EQ(file->GetSize(), far + 4);
    EXPECT_EQ(file->Seek(far), far);
    int32_t value = 0;
    EXPECT_EQ(file->ReadInt32(value), 4u);
    EXPECT_EQ(value, 0x7A7B7C7D);
    file->Close();
    // Delete removes the file, so it no longer exists.
    EXPECT_TRUE(file->Delete());
    EXPECT_FALSE(file->Exists());
}

TEST_F(ZFileTest, NamesTypesAndEquality)
{
    struct Case
    {
        const char* name;
        const char* withoutExtension;
    };
    // GetName(true) drops only the last extension: "take.one.wav" gives "take.one", and ".hidden"
    // gives an empty name.
    for (const Case& c : {Case{"take.one.wav", "take.one"}, Case{"noext", "noext"}, Case{".hidden", ""}})
    {
        ZFile file(ZString(c.name), ZString("/x"), ZString(""));
        EXPECT_EQ(Utf8(file.GetName(true)), c.withoutExtension) << c.name;
        EXPECT_EQ(Utf8(file.GetName(false)), c.name) << c.name;
    }

    auto wavType = boost::make_shared<ZFileType>();
    wavType->SetWinExt("WAV");
    auto xmlType = boost::make_shared<ZFileType>();
    xmlType->SetWinExt("xml");
    ZFilePtr wav = ZFileTestDir::File(dir.Path("take.wav"));
    // Extensions match without regard to case, WAV against wav; a null type matches nothing.
    EXPECT_TRUE(wav->MatchesFileType(wavType));
    EXPECT_FALSE(wav->MatchesFileType(xmlType));
    EXPECT_FALSE(wav->MatchesFileType(ZFileTypePtr()));
    wav->SetFileType(wavType);
    EXPECT_EQ(wav->GetFileType(), wavType);

    // Equality follows the path; a null file is never equal.
    EXPECT_TRUE(wav->Equals(ZFileTestDir::File(dir.Path("take.wav"))));
    EXPECT_FALSE(wav->Equals(ZFileTestDir::File(dir.Path("take.xml"))));
    EXPECT_FALSE(wav->Equals(ZFileBasePtr()));
    // Files without an extension still equal themselves.
    ZFilePtr bare = ZFileTestDir::File(dir.Path("bare"));
    // A file without an extension still equals another object for the same path.
    EXPECT_TRUE(bare->Equals(ZFileTestDir::File(dir.Path("bare"))));
}

TEST_F(ZFileTest, Utf8PathsReachTheFileSystem)
{
    const std::string path = dir.Path("Aufnahme \xc3\xa9t\xc3\xa9 \xe9\x9f\xb3.wav");
    ZFilePtr file = ZFileTestDir::File(path);
    // The path with non-ASCII UTF-8 bytes is kept byte for byte, and its extension is still found.
    EXPECT_EQ(file->GetPathUtf8(), path);
    EXPECT_EQ(Utf8(file->GetExtension()), "wav");
    ASSERT_TRUE(file->Open(2, true));
    file->Write("ok", 2);
    file->Close();
    EXPECT_EQ(ZFileTestDir::Get(path), "ok");
}

TEST_F(ZFileTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    struct Case
    {
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"latin1_\xe9t\xe9.xml", false},
        {"caf\xc3\xa9 \xe9\x9f\xb3 \xf0\x9f\x8e\x80.xml", true}, // two, three and four bytes
        {"\xf0\x9f\x8e\x80\xe9", false},                          // a stray byte right after a pair
        {"\xed\xb2\x80", false},                                  // a surrogate written as UTF-8
        {"cut \xc3", false},
        {"\xff\xfe\x80", false},
    };
    for (const Case& c : cases)
    {
        // FileNameString and FileNameBytes must round-trip the exact bytes; valid UTF-8 decodes to
        // the same text as a UTF-8 ZString, while invalid input is displayed with U+FFFD but keeps
        // its original bytes.
        const ZString name = ZFile::FileNameString(c.bytes);
        EXPECT_EQ(ZFile::FileNameBytes(name), c.bytes) << c.bytes;
        if (c.utf8)
            EXPECT_TRUE(name.Equals(ZString(c.bytes.c_str(), kCodePageUTF8))) << c.bytes;
        else
            EXPECT_NE(Utf8(name).find("\xef\xbf\xbd"), std::string::npos) << "shown with U+FFFD: " << c.bytes;
    }
    // Such a file opens by the name the folder gives.
    const std::string path = dir.Path("latin1_\xe9t\xe9.xml");
    ZFileTestDir::Put(path, "ok");
    // Built from FileNameString values, the file still opens under the folder's original bytes.
    ZFile file(ZFile::FileNameString("latin1_\xe9t\xe9.xml"), ZFile::FileNameString(path), ZFile::FileNameString("xml"));
    EXPECT_EQ(file.GetPathUtf8(), path);
    ASSERT_TRUE(file.Open(kFileModeRead, false));
    char read[2] = {};
    EXPECT_EQ(file.Read(read, 2), 2u);
    EXPECT_EQ(std::string(read, 2), "ok");
}

TEST_F(ZFileTest, FollowLinksFindsTheFileAWriteReaches)
{
    namespace fs = std::filesystem;
    fs::create_directory(dir.Path("shared"));
    ZFileTestDir::Put(dir.Path("shared/target.xml"), "x");
    // Cases: a link whose target is relative to the link's own folder, a link to that link, a link
    // to a file that does not exist, a plain path with no link, and two links that point at each
    // other.
    fs::create_symlink("shared/target.xml", dir.Path("link.xml"));    // relative to its folder
    fs::create_symlink(dir.Path("link.xml"), dir.Path("chain.xml"));  // a link to a link
    fs::create_symlink("nowhere.xml", dir.Path("shared/dangling.xml")); // leads to no file yet
    fs::create_symlink("loop-b", dir.Path("loop-a"));
    fs::create_symlink("loop-a", dir.Path("loop-b"));
    const std::pair<std::string, std::string> cases[] = {
        {dir.Path("link.xml"), dir.Path("shared/target.xml")},
        {dir.Path("chain.xml"), dir.Path("shared/target.xml")},
        {dir.Path("shared/dangling.xml"), dir.Path("shared/nowhere.xml")},
        {dir.Path("plain.xml"), dir.Path("plain.xml")},
    };
    for (const auto& [path, expected] : cases)
    {
        std::string target;
        // A dangling link yields the path it points to, a plain path yields itself, and the loop
        // below fails with ELOOP.
        EXPECT_EQ(ZFile::FollowLinks(path, target), 0) << path;
        // lexically_normal removes "." and ".." segments so the paths can be compared as text.
        EXPECT_EQ(fs::path(target).lexically_normal(), fs::path(expected)) << path;
    }
    std::string target;
    EXPECT_EQ(ZFile::FollowLinks(dir.Path("loop-a"), target), ELOOP);
}

TEST_F(ZFileTest, ExistsAnswersOnlyForFilesThatAreThere)
{
    EXPECT_FALSE(boost::make_shared<ZFile>()->Exists());
    EXPECT_FALSE(ZFileTestDir::File(dir.Path("nothing"))->Exists());
    EXPECT_FALSE(ZFileTestDir::File(dir.Path("nothing/below"))->Exists());
    ZFileTestDir::Put(dir.Path("here"), "x");
    EXPECT_TRUE(ZFileTestDir::File(dir.Path("here"))->Exists());
}

bool DescriptorIsOpen(int fd)
{
    // fcntl with F_GETFD fails on a descriptor that is closed.
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

TEST_F(ZFileTest, CopiesOwnTheirDescriptors)
{
    const std::string path = dir.Path("shared.bin");
    ZFileTestDir::Put(path, "0123456789");
    ZFilePtr original = ZFileTestDir::File(path);
    ASSERT_TRUE(original->Open(1, false));
    const int handle = original->GetHandle();

    {
        // Copy construction, construction from a base pointer and assignment each give a new
        // descriptor with the same mode and path.
        ZFile copy(*original);
        ZFile fromBase{ZFileBasePtr(original)};
        ZFile assigned;
        assigned = copy;
        for (const ZFile* f : {&copy, &fromBase, &assigned})
        {
            EXPECT_TRUE(f->IsOpen());
            EXPECT_NE(f->GetHandle(), handle);
            EXPECT_EQ(f->GetMode(), 1);
            EXPECT_EQ(Utf8(f->GetPath()), path);
        }
        char c = 0;
        EXPECT_EQ(fromBase.Read(&c, 1), 1u);
        EXPECT_EQ(c, '0');
    }
    // The copies are gone and closed what they owned; the original's descriptor is intact.
    ASSERT_TRUE(DescriptorIsOpen(handle));
    char rest[16] = {};
    // The original then gets 9 of the 10 bytes: the one byte read through fromBase moved an offset
    // the two share, and destroying the copies left the original's descriptor open.
    EXPECT_EQ(original->Read(rest, sizeof rest), 9u);
    original->Close();
    EXPECT_FALSE(DescriptorIsOpen(handle));

    // A copy of a closed file is closed as well.
    ZFile closedCopy(*original);
    EXPECT_FALSE(closedCopy.IsOpen());
}

TEST_F(ZFileTest, CopyToHonoursOverwriteAndNeverHalfWritesTheTarget)
{
    const std::string src = dir.Path("src.txt"), dst = dir.Path("dst.txt");
    ZFileTestDir::Put(src, "source");
    ZFileTestDir::Put(dst, "target");
    ZFilePtr source = ZFileTestDir::File(src), target = ZFileTestDir::File(dst);

    // Without overwrite, an existing target makes CopyTo fail and stay unchanged.
    EXPECT_FALSE(source->CopyTo(target, false));
    EXPECT_EQ(ZFileTestDir::Get(dst), "target");

    // A hook that fails every step makes CopyTo fail, and the target still reads "target", so the
    // copy never wrote straight into it.
    ZFile::SetFaultHook([](ZFile::Step, const std::string&, const std::string&) { return true; });
    EXPECT_FALSE(source->CopyTo(target, true));
    ZFile::SetFaultHook(nullptr);
    EXPECT_EQ(ZFileTestDir::Get(dst), "target");

    EXPECT_TRUE(source->CopyTo(target, true));
    EXPECT_EQ(ZFileTestDir::Get(dst), "source");
    EXPECT_TRUE(source->CopyTo(ZFileTestDir::File(dir.Path("new.txt")), false));
    EXPECT_EQ(ZFileTestDir::Get(dir.Path("new.txt")), "source");

    EXPECT_FALSE(ZFileTestDir::File(dir.Path("none"))->CopyTo(target, true));
    EXPECT_EQ(ZFileTestDir::Get(dst), "source");
    // A missing source or a null target also fails; the entry count just below covers every entry
    // in the folder, so any leftover temporary copy would raise it.
    EXPECT_FALSE(source->CopyTo(ZFileBasePtr(), true));
    // No stray copies are left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), {}), 4);
}

TEST_F(ZFileTest, MoveToClosesBothAndReplacesTheTarget)
{
    const std::string from = dir.Path("a.txt"), to = dir.Path("b.txt");
    ZFileTestDir::Put(from, "moved");
    ZFileTestDir::Put(to, "old");
    ZFilePtr a = ZFileTestDir::File(from), b = ZFileTestDir::File(to);
    ASSERT_TRUE(a->Open(1, false));
    ASSERT_TRUE(b->Open(1, false));
    // MoveTo closes both open files and replaces the target; the source keeps its path though the
    // file is gone.
    EXPECT_TRUE(a->MoveTo(b));
    EXPECT_FALSE(a->IsOpen());
    EXPECT_FALSE(b->IsOpen());
    EXPECT_FALSE(a->Exists());
    EXPECT_EQ(ZFileTestDir::Get(to), "moved");
    EXPECT_EQ(Utf8(a->GetPath()), from);

    // A second move fails because the source no longer exists.
    EXPECT_FALSE(a->MoveTo(b)); // the source is gone
    EXPECT_FALSE(a->MoveTo(ZFileBasePtr()));
}

TEST_F(ZFileTest, MoveToReportsAFailingCloseAsAnAlert)
{
    // Writes to /dev/full fail with ENOSPC, so the byte buffered for the target cannot be written
    // when MoveTo closes it.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // A buffered target whose pending bytes cannot be written makes its close throw.
    ZFilePtr full = ZFileTestDir::File("/dev/full");
    auto target = boost::make_shared<ZBufferedFile>(full, 16);
    ASSERT_TRUE(target->Open(2, false));
    target->Write("x", 1);
    ZFileTestDir::Put(dir.Path("a.txt"), "kept");
    ZFilePtr source = ZFileTestDir::File(dir.Path("a.txt"));

    ZAlertCapture alerts;
    EXPECT_FALSE(source->MoveTo(target));
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_EQ(alerts.At(0).caption, "File Open");
    EXPECT_EQ(alerts.At(0).text, "Problem when writing file");
    EXPECT_EQ(alerts.At(0).kind, 2);
    // The failed close is reported through the alert sink, and the source file keeps its contents.
    EXPECT_EQ(ZFileTestDir::Get(dir.Path("a.txt")), "kept");
}

TEST_F(ZFileTest, TempFilesAreExclusiveAndGoWithTheirLastObject)
{
    // With only an extension, the file goes to the test temp folder, named "vqm" plus six
    // characters plus ".raw", reports the name "tempfile", is open in mode 1 and is deleted on
    // close.
    ZFilePtr temp = ZFile::CreateTempFile(boost::make_shared<ZString>("raw"));
    ASSERT_TRUE(temp);
    const std::filesystem::path path = temp->GetPathUtf8();
    EXPECT_EQ(path.parent_path(), dir.TempFolder());
    const std::string name = path.filename().string();
    EXPECT_EQ(name.rfind("vqm", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("vqmXXXXXX.raw").size()) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".raw");
    EXPECT_EQ(Utf8(temp->GetName()), "tempfile");
    EXPECT_EQ(Utf8(temp->GetExtension()), "raw");
    EXPECT_TRUE(temp->GetDeleteOnClose());
    EXPECT_EQ(temp->GetMode(), 1);
    EXPECT_TRUE(temp->Exists());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // No permission bits are set for group or others.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "temporary files are private";

    ZFilePtr second = ZFile::CreateTempFile(boost::make_shared<ZString>("raw"));
    EXPECT_NE(second->GetPathUtf8(), temp->GetPathUtf8());

    ZFilePtr holder = temp;
    temp.reset();
    // The file is removed only when the last shared pointer to it goes.
    EXPECT_TRUE(std::filesystem::exists(path));
    holder.reset();
    EXPECT_FALSE(std::filesystem::exists(path));

    const std::string custom = dir.Path("own");
    std::filesystem::create_directories(custom);
    // The folder, prefix and extension arguments put the file in the custom folder with "clip" in
    // place of "vqm".
    ZFilePtr placed =
        ZFile::CreateTempFile(boost::make_shared<ZString>(custom.c_str(), kCodePageUTF8),
                              boost::make_shared<ZString>("clip"), boost::make_shared<ZString>("xml"));
    const std::filesystem::path placedPath = placed->GetPathUtf8();
    EXPECT_EQ(placedPath.parent_path(), custom);
    EXPECT_EQ(placedPath.filename().string().rfind("clip", 0), 0u);

    // A folder that does not exist makes CreateTempFile throw this text.
    EXPECT_EQ(ThrownText(
                  [&]
                  {
                      ZFile::CreateTempFile(
                          boost::make_shared<ZString>(dir.Path("no/such/folder").c_str(), kCodePageUTF8),
                          nullptr, boost::make_shared<ZString>("raw"));
                  }),
              "Unable to GetTempFileName.");
}

// Swap of two closed files, with some of its moves and copies made to fail.
struct SwapCase
{
    const char* name;
    // Fails a step when it answers true; 'a', 'b' and 't' stand for the two files and the
    // temporary.
    std::function<bool(ZFile::Step, char from, char to)> fail;
    // The value Swap must return.
    bool result;
    const char* contentA; // null: the file is missing
    const char* contentB;
    const char* keptTemp; // what a temporary left behind holds; null: none is left
};

// Lets gtest print a case by its name.
void PrintTo(const SwapCase& c, std::ostream* os)
{
    *os << c.name;
}

class ZFileSwapTest : public ZFileTest, public ::testing::WithParamInterface<SwapCase>
{
};

TEST_P(ZFileSwapTest, NeverLosesData)
{
    const SwapCase& c = GetParam();
    const std::string pa = dir.Path("first.wav"), pb = dir.Path("second.wav");
    ZFileTestDir::Put(pa, "AAAA");
    ZFileTestDir::Put(pb, "BB");
    ZFilePtr a = ZFileTestDir::File(pa), b = ZFileTestDir::File(pb);
    // a is open in mode 3, and Swap must close it.
    ASSERT_TRUE(a->Open(3, false));

    // The two test paths map to 'a' and 'b'; any other path is the temporary, 't'.
    auto label = [&](const std::string& path) { return path == pa ? 'a' : path == pb ? 'b' : 't'; };
    ZFile::SetFaultHook([&](ZFile::Step step, const std::string& from, const std::string& to)
                        { return c.fail(step, label(from), label(to)); });
    // The cases show the step order: a to the temporary, b to a, then the temporary to b; after a
    // failure the finished steps are undone in reverse.
    EXPECT_EQ(a->Swap(b), c.result);
    ZFile::SetFaultHook(nullptr);

    EXPECT_FALSE(a->IsOpen());
    EXPECT_EQ(a->GetPathUtf8(), pa);
    EXPECT_EQ(b->GetPathUtf8(), pb);
    auto content = [](const std::string& path) -> std::string
    { return std::filesystem::exists(path) ? ZFileTestDir::Get(path) : std::string("<missing>"); };
    EXPECT_EQ(content(pa), c.contentA ? c.contentA : "<missing>");
    EXPECT_EQ(content(pb), c.contentB ? c.contentB : "<missing>");
    // TempFiles lists what remains in the temp folder; a kept temporary must hold a's old
    // contents.
    const std::vector<std::string> left = dir.TempFiles();
    if (c.keptTemp)
    {
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind("vqm", 0), 0u);
        EXPECT_EQ(left[0].substr(left[0].size() - 4), ".wav");
        EXPECT_EQ(ZFileTestDir::Get((dir.TempFolder() / left[0]).string()), c.keptTemp);
    }
    else
    {
        EXPECT_TRUE(left.empty()) << left.size() << " temporary file(s) left";
    }
}

using S = ZFile::Step;
// In "RestoreFailsAndKeepsTheTemporary", moving the temporary to b fails and moving it back to a
// fails too, so a is missing, b keeps "BB" and the temporary keeps "AAAA"; in
// "CopiesWhenMovesFail", every Move step fails yet Swap still succeeds by copying instead.
INSTANTIATE_TEST_SUITE_P(
    ZFileTest, ZFileSwapTest,
    ::testing::Values(
        SwapCase{"Clean", [](S, char, char) { return false; }, true, "BB", "AAAA", nullptr},
        SwapCase{"CopiesWhenMovesFail", [](S s, char, char) { return s == S::Move; }, true, "BB", "AAAA",
                 nullptr},
        SwapCase{"FirstStepFails", [](S, char f, char t) { return f == 'a' && t == 't'; }, false, "AAAA",
                 "BB", nullptr},
        SwapCase{"SecondStepFailsAfterMove", [](S, char f, char t) { return f == 'b' && t == 'a'; }, false,
                 "AAAA", "BB", nullptr},
        SwapCase{"SecondStepFailsAfterCopy",
                 [](S s, char f, char t) { return (s == S::Move && f == 'a') || (f == 'b' && t == 'a'); },
                 false, "AAAA", "BB", nullptr},
        SwapCase{"LastStepFailsAndIsUndone", [](S, char f, char t) { return f == 't' && t == 'b'; }, false,
                 "AAAA", "BB", nullptr},
        SwapCase{"LastStepFailsAfterCopies",
                 [](S s, char f, char t) { return s == S::Move || (f == 't' && t == 'b'); }, false, "AAAA",
                 "BB", nullptr},
        SwapCase{"RestoreFailsAndKeepsTheTemporary",
                 [](S, char f, char t) { return f == 't' && (t == 'b' || t == 'a'); }, false, nullptr, "BB",
                 "AAAA"},
        SwapCase{"UndoOfSecondStepFailsAndKeepsTheTemporary",
                 [](S, char f, char t) { return f == 't' || (f == 'a' && t == 'b'); }, false, "BB", nullptr,
                 "AAAA"},
        SwapCase{"RestoreAfterFailedSecondStepFails",
                 [](S, char f, char t) { return (f == 'b' && t == 'a') || (f == 't' && t == 'a'); }, false,
                 nullptr, "BB", "AAAA"}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace osmy
