#include "sysutil/VersionInfo.h"
#include "sysutil/SystemUtils.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vortelle {
namespace {

using test::TTempDir;

// Version texts are digits and dots only.
std::string Narrow(const Text& Value) {
    // Each unit is cut to one char, which keeps the value only for ASCII; digits and dots qualify.
    return std::string(Value.begin(), Value.end());
}
std::string VersionOf(const std::filesystem::path& Path) {
    return Narrow(GetFileVersionText(Path));
}

// The fixture executables are built by the test suite with the version records
// named in their file names; this test program itself carries 3.4.5.6.
TEST(FileVersionText, ReadsTheVersionRecordOfExecutables) {
    // 65535 is the largest value a 16-bit part can hold, so the second case shows that the last
    // part is neither cut nor read as negative.
    const struct {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {VORTELLE_FIXTURE_V1_0_2_1, "1.0.2.1"},
        {VORTELLE_FIXTURE_V10_0_0_65535, "10.0.0.65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(VersionOf(c.Path), c.Expected);
    }
}

TEST(FileVersionText, EmptyNameMeansTheRunningExecutable) {
    // The expected text differs from both fixtures, so an answer taken from the wrong file would
    // show.
    EXPECT_EQ(Narrow(GetFileVersionText(u"")), "3.4.5.6");
    const std::filesystem::path self = ExecutablePath();
    EXPECT_TRUE(self.is_absolute());
    EXPECT_EQ(self.stem(), "sysutil_tests");
    EXPECT_EQ(VersionOf(self), "3.4.5.6");
}

#ifndef _WIN32
// Names are the file system's bytes, whether they are UTF-8 or not.
TEST(FileVersionText, ReadsNamesOutsideAscii) {
    TTempDir dir;
    const std::string fixture = test::ReadAll(VORTELLE_FIXTURE_V1_0_2_1);
    // The first name is valid UTF-8. In the second, the lone byte E9 followed by a period is not,
    // so a reader that converts names through UTF-8 would fail to find the file.
    for (const char* name : {"v\xC3\xA9rsion \xE2\x82\xAC.bin", "latin-1 \xE9.bin"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path copy = dir.Write(name, fixture);
        EXPECT_EQ(VersionOf(copy), "1.0.2.1");
        // A name with a NUL in it names no file, not the file before the NUL.
        EXPECT_EQ(VersionOf(copy.native() + std::string(1, '\0') + "x"), "0.0.0.0");
    }
}

TEST(FileVersionText, FilesWithoutAReadableRecordGiveZeros) {
    TTempDir dir;
    const std::filesystem::path text = dir.Write("notes.txt", "Just some text.\n");
    const std::filesystem::path empty = dir.Write("empty", "");
    const std::filesystem::path folder = dir.Path() / "folder";
    std::filesystem::create_directory(folder);
    // A FIFO with no writer: opening it must not wait for one.
    const std::filesystem::path fifo = dir.Path() / "fifo";
    // This must succeed: without the FIFO the case would pass as one more missing file and prove
    // nothing about blocking.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path cases[] = {
        text,
        empty,
        folder,
        fifo,
        dir.Path() / "missing",
        "/dev/zero",        // endless device: never read
        "/proc/self/status" // regular file that claims size 0
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(VersionOf(path), "0.0.0.0");
    }
}
#else
// Windows names are UTF-16: any of them reaches the file.
TEST(FileVersionText, ReadsNamesOutsideAscii) {
    TTempDir dir;
    const std::string fixture = test::ReadAll(VORTELLE_FIXTURE_V1_0_2_1);
    // The second name holds a character outside the 16-bit range, stored as a surrogate pair, so
    // both of its units have to survive.
    for (const wchar_t* name : {L"v\u00E9rsion \u20AC.exe", L"\u0436\U0001F600.exe"}) {
        const std::filesystem::path copy = dir.Write(name, fixture);
        SCOPED_TRACE(copy.string());
        EXPECT_EQ(VersionOf(copy), "1.0.2.1");
        // A name with a NUL in it names no file, not the file before the NUL.
        EXPECT_EQ(VersionOf(copy.native() + std::wstring(1, L'\0') + L"x"), "0.0.0.0");
    }
}

TEST(FileVersionText, FilesWithoutAReadableRecordGiveZeros) {
    TTempDir dir;
    const std::filesystem::path folder = dir.Path() / "folder";
    std::filesystem::create_directory(folder);
    // The Write calls run while the array is being filled, so the two files exist before the loop
    // reads them.
    const std::filesystem::path cases[] = {
        dir.Write("notes.txt", "Just some text.\n"),
        dir.Write("empty.exe", ""),
        folder,
        dir.Path() / "missing.exe",
        "\\\\.\\NUL", // a device: never read
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(VersionOf(path), "0.0.0.0");
    }
}
#endif

TEST(FileVersionText, UnreadableFileGivesZeros) {
#ifdef _WIN32
    GTEST_SKIP() << "no Unix permissions to take away";
#else
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    TTempDir dir;
    const std::filesystem::path copy =
        dir.Write("locked", test::ReadAll(VORTELLE_FIXTURE_V1_0_2_1));
    // The permissions go only after the content is written; the copy holds a good record, so zeros
    // can come only from the refused read.
    std::filesystem::permissions(copy, std::filesystem::perms::none);
    EXPECT_EQ(VersionOf(copy), "0.0.0.0");
#endif
}

// Every cut of a real executable loses its section header table (which the
// linker puts at the end) or the record itself.
TEST(FileVersionText, TruncatedCopiesGiveZeros) {
    const std::string whole = test::ReadAll(VORTELLE_FIXTURE_V1_0_2_1);
    // Guards the sizes below: with more than 4096 bytes, whole.size() - 64 cannot wrap around and
    // the small fixed cuts are real cuts.
    ASSERT_GT(whole.size(), 4096u);
    // The length is given because the bytes contain NULs, at which a plain literal would end. They
    // are 0xFEEF04BD and 0x00010000, the record's first two words, in little-endian order.
    const std::string signature("\xBD\x04\xEF\xFE\x00\x00\x01\x00", 8);
    const std::size_t record = whole.find(signature);
    ASSERT_NE(record, std::string::npos);
    // The cuts sit on both sides of each boundary: 51 and 52, 63 and 64 around the two header
    // sizes of TElfImage::HeaderSize, then before the record, after its signature, one byte short
    // of its 52 bytes, and just behind it.
    std::vector<std::size_t> sizes = {1,
                                      4,
                                      15,
                                      16,
                                      20,
                                      51,
                                      52,
                                      63,
                                      64,
                                      record,
                                      record + 4,
                                      record + 51,
                                      record + 52,
                                      whole.size() / 2,
                                      whole.size() - 64,
                                      whole.size() - 1};
    // Starts with an empty file. As 509 is not a multiple of 4, successive cuts also fall at
    // different alignments.
    for (std::size_t size = 0; size < whole.size(); size += 509) {
        sizes.push_back(size);
    }
    TTempDir dir;
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
#ifdef _WIN32
        // The system's loader reads the resource section of a cut executable
        // as long as the record is whole: only cuts that lose it are zeros.
        if (size >= record + FixedFileInfoSize) {
            continue;
        }
#endif
        EXPECT_EQ(VersionOf(dir.Write("cut", whole.substr(0, size))), "0.0.0.0");
    }
}

TEST(VersionInfo, ThreeStepsFindTheFixedRecord) {
    const std::filesystem::path fixture = VORTELLE_FIXTURE_V10_0_0_65535;
    const std::uint32_t size = GetFileVersionInfoSize(fixture);
#ifdef _WIN32
    // The resource holds the fixed record among the other version blocks.
    ASSERT_GT(size, FixedFileInfoSize);
#else
    ASSERT_EQ(size, FixedFileInfoSize);
#endif
    // The block has to be exactly as long as the size reported above; a buffer 4 bytes longer is
    // refused further down.
    std::vector<std::uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfo(fixture, block));
    TFixedFileInfo info{};
    ASSERT_TRUE(VerQueryValue(block, u"\\", info));
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.dwStrucVersion, 0x00010000u);
    // Each word packs two parts, the higher one in the upper 16 bits: 0x000A0000 is 10 and 0,
    // 0x0000FFFF is 0 and 65535, together 10.0.0.65535.
    EXPECT_EQ(info.dwFileVersionMS, 0x000A0000u);
    EXPECT_EQ(info.dwFileVersionLS, 0x0000FFFFu);
    EXPECT_EQ(info.dwProductVersionMS, info.dwFileVersionMS);
    EXPECT_EQ(info.dwProductVersionLS, info.dwFileVersionLS);

    // A buffer of another size, another sub-block or a record without its
    // signature are refused.
    std::vector<std::uint8_t> wrongSize(size + 4);
    EXPECT_FALSE(GetFileVersionInfo(fixture, wrongSize));
    EXPECT_FALSE(VerQueryValue(block, u"\\StringFileInfo", info));
    // 51 bytes are one short of the record's 13 words of 4 bytes, so the query must check the
    // length before it reads.
    EXPECT_FALSE(VerQueryValue(std::span<const std::uint8_t>(block).first(51), u"\\", info));
#ifdef _WIN32
    // The signature 0xFEEF04BD as it lies in memory, lowest byte first. It has to be searched for
    // because here the block does not start with the fixed record.
    const std::uint8_t signature[] = {0xBD, 0x04, 0xEF, 0xFE};
    const auto at =
        std::search(block.begin(), block.end(), std::begin(signature), std::end(signature));
    ASSERT_NE(at, block.end());
    *at ^= 1;
#else
    // Here the block is the fixed record alone, so byte 0 is the signature's lowest byte; flipping
    // its last bit turns BD into BC.
    block[0] ^= 1;
#endif
    EXPECT_FALSE(VerQueryValue(block, u"\\", info));
}

#ifndef _WIN32

// A small hand-made ELF file: header, section name table, version record and
// section header table, in either class and byte order. Tests spoil single
// fields to play a hostile file.
struct TElfSection {
    std::uint32_t Name;
    std::uint32_t Type;
    std::uint64_t Offset;
    std::uint64_t Size;
    std::uint32_t Link;
};

// Keeps what the header claims (ShOff, ShEntSize, ShNum, ShStrNdx) apart from what is really laid
// out (TableAt, Sections). Spoiling a claim leaves the rest of the file in its place, so each case
// tests one lie at a time.
struct TElfImage {
    std::uint8_t Class = 2; // 1: 32-bit, 2: 64-bit
    std::uint8_t Data = 1;  // 1: little-endian, 2: big-endian
    std::uint64_t ShOff = 0;
    std::uint16_t ShEntSize = 0;
    std::uint16_t ShNum = 3;
    std::uint16_t ShStrNdx = 1;
    std::vector<TElfSection> Sections;
    std::string Body; // bytes between the header and the section table
    std::uint64_t TableAt = 0;

    bool Is64() const { return Class == 2; }
    std::size_t HeaderSize() const { return Is64() ? 64 : 52; }
    std::size_t EntrySize() const { return Is64() ? 64 : 40; }

    // Writes the low Bytes bytes of Value in the image's byte order. For 0x0102 in 2 bytes, order
    // 2 shifts by 8 and then 0 and stores 01 02; order 1 stores 02 01. Out is not grown, so the
    // caller must have made room.
    void Put(std::string& Out, std::size_t At, std::uint64_t Value, std::size_t Bytes) const {
        for (std::size_t i = 0; i < Bytes; ++i) {
            const std::size_t shift = 8 * (Data == 2 ? Bytes - 1 - i : i);
            Out[At + i] = static_cast<char>((Value >> shift) & 0xFF);
        }
    }

    std::string Bytes() const {
        // Sized by the real table, not by ShOff or ShNum, so a spoiled header never makes this
        // function write out of bounds.
        std::string out(TableAt + Sections.size() * EntrySize(), '\0');
        // The literal is split because E is a hexadecimal digit: in one piece, the escape would
        // swallow it.
        out.replace(0, 4,
                    "\x7F"
                    "ELF");
        out[4] = static_cast<char>(Class);
        out[5] = static_cast<char>(Data);
        out[6] = 1;         // EV_CURRENT
        Put(out, 16, 2, 2); // ET_EXEC
        const std::size_t word = Is64() ? 8 : 4;
        // The later header fields follow e_shoff at the same distances in both classes. The entry
        // size, for instance, is at tail + word + 10: 40 + 8 + 10 = 58 for 64-bit, 32 + 4 + 10 =
        // 46 for 32-bit.
        const std::size_t tail = Is64() ? 40 : 32; // e_shoff
        Put(out, tail, ShOff, word);
        Put(out, tail + word + 4, HeaderSize(), 2);
        Put(out, tail + word + 10, ShEntSize, 2);
        Put(out, tail + word + 12, ShNum, 2);
        Put(out, tail + word + 14, ShStrNdx, 2);
        out.replace(HeaderSize(), Body.size(), Body);
        for (std::size_t i = 0; i < Sections.size(); ++i) {
            const std::size_t at = TableAt + i * EntrySize();
            const TElfSection& s = Sections[i];
            Put(out, at, s.Name, 4);
            Put(out, at + 4, s.Type, 4);
            // A 32-bit image keeps only the low 4 bytes, so an offset of UINT64_MAX - 8 is stored
            // as 0xFFFFFFF7 and is still far past the end.
            Put(out, at + 8 + 2 * word, s.Offset, word);
            Put(out, at + 8 + 3 * word, s.Size, word);
            Put(out, at + 8 + 4 * word, s.Link, 4);
        }
        return out;
    }
};

// Sections: 0 null, 1 ".shstrtab", 2 ".vortelle_version" holding 7.8.9.10.
TElfImage MakeElf(std::uint8_t Class, std::uint8_t Data) {
    TElfImage image;
    image.Class = Class;
    image.Data = Data;
    // The 29 bytes count the NUL at each end. The names start at 1 and 11, the values used in the
    // section entries below.
    const std::string names("\0.shstrtab\0.vortelle_version\0", 29);
    const std::size_t namesAt = image.HeaderSize();
    // Rounds up to a multiple of 4, and the table below to a multiple of 8. For 64-bit, names at
    // 64 end at 93, the record goes to 96 and ends at 148, and the table starts at 152.
    const std::size_t recordAt = (namesAt + names.size() + 3) / 4 * 4;
    image.TableAt = (recordAt + 52 + 7) / 8 * 8;
    image.Body.assign(image.TableAt - namesAt, '\0');
    image.Body.replace(0, names.size(), names);
    const std::uint32_t words[13] = {0xFEEF04BD, 0x00010000, 0x00070008, 0x0009000A, 0x00070008,
                                     0x0009000A, 0x3F,       0,          0,          1,
                                     0,          0,          0};
    std::string record(52, '\0');
    for (std::size_t i = 0; i < 13; ++i) {
        image.Put(record, 4 * i, words[i], 4);
    }
    // Body starts right behind the header, so file offsets are reduced by namesAt, which equals
    // the header size.
    image.Body.replace(recordAt - namesAt, record.size(), record);
    image.ShOff = image.TableAt;
    image.ShEntSize = static_cast<std::uint16_t>(image.EntrySize());
    image.Sections = {{0, 0, 0, 0, 0},
                      {1, 3 /* SHT_STRTAB */, namesAt, names.size(), 0},
                      {11, 1 /* SHT_PROGBITS */, recordAt, 52, 0}};
    return image;
}

TEST(VersionInfo, ReadsBothClassesAndByteOrders) {
    TTempDir dir;
    for (const std::uint8_t elfClass : {1, 2}) {
        for (const std::uint8_t data : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "class " << int(elfClass) << " data " << int(data));
            EXPECT_EQ(VersionOf(dir.Write("elf", MakeElf(elfClass, data).Bytes())), "7.8.9.10");
        }
    }
}

TEST(VersionInfo, HostileHeadersGiveZerosAndExtendedNumberingWorks) {
    // Close enough to the top that adding a length wraps: huge + 52 is 43 in 64 bits, which a
    // check on the sum alone would accept.
    const std::uint64_t huge = UINT64_MAX - 8;
    // Some values are picked to miss by little. A name table of 28 bytes holds the whole version
    // section name (11 + 17) but not its closing NUL. A record of 48 bytes lacks one word, and one
    // moved back by 4 starts with zero bytes instead of the signature. Type 8 marks a section that
    // takes no bytes in the file.
    const struct {
        const char* Name;
        std::function<void(TElfImage&)> Spoil;
        const char* Expected;
    } cases[] = {
        {"intact", [](TElfImage&) {}, "7.8.9.10"},
        // Extended numbering keeps the count or the name table index in section 0.
        {"count in section 0",
         [](TElfImage& e) {
             e.ShNum = 0;
             e.Sections[0].Size = 3;
         },
         "7.8.9.10"},
        {"index in section 0",
         [](TElfImage& e) {
             // 0xFFFF is the ELF mark that the index did not fit here and is to be taken from
             // section 0's link field.
             e.ShStrNdx = 0xFFFF;
             e.Sections[0].Link = 1;
         },
         "7.8.9.10"},
        {"huge count in section 0",
         [](TElfImage& e) {
             e.ShNum = 0;
             e.Sections[0].Size = UINT64_MAX;
         },
         "0.0.0.0"},
        {"bad class", [](TElfImage& e) { e.Class = 3; }, "0.0.0.0"},
        {"bad byte order", [](TElfImage& e) { e.Data = 0; }, "0.0.0.0"},
        {"no section table", [](TElfImage& e) { e.ShOff = 0; }, "0.0.0.0"},
        {"table past the end", [](TElfImage& e) { e.ShOff = 1u << 20; }, "0.0.0.0"},
        {"table offset overflows", [=](TElfImage& e) { e.ShOff = huge; }, "0.0.0.0"},
        {"entries too small", [](TElfImage& e) { e.ShEntSize = 8; }, "0.0.0.0"},
        {"entries too large", [](TElfImage& e) { e.ShEntSize = 0xFFFF; }, "0.0.0.0"},
        {"more entries than fit", [](TElfImage& e) { e.ShNum = 0xFF00; }, "0.0.0.0"},
        {"name table index out of range", [](TElfImage& e) { e.ShStrNdx = 3; }, "0.0.0.0"},
        {"name table past the end", [=](TElfImage& e) { e.Sections[1].Offset = huge; }, "0.0.0.0"},
        {"name table size overflows", [=](TElfImage& e) { e.Sections[1].Size = huge; }, "0.0.0.0"},
        {"name table without bytes", [](TElfImage& e) { e.Sections[1].Type = 8; }, "0.0.0.0"},
        {"name offset out of range", [](TElfImage& e) { e.Sections[2].Name = 0xFFFFFFFF; },
         "0.0.0.0"},
        {"name runs off the table", [](TElfImage& e) { e.Sections[1].Size = 28; }, "0.0.0.0"},
        {"record past the end", [](TElfImage& e) { e.Sections[2].Offset = 1u << 20; }, "0.0.0.0"},
        {"record offset overflows", [=](TElfImage& e) { e.Sections[2].Offset = huge; }, "0.0.0.0"},
        {"record size overflows", [=](TElfImage& e) { e.Sections[2].Size = huge; }, "0.0.0.0"},
        {"record too small", [](TElfImage& e) { e.Sections[2].Size = 48; }, "0.0.0.0"},
        {"record without bytes", [](TElfImage& e) { e.Sections[2].Type = 8; }, "0.0.0.0"},
        {"record not whole words", [](TElfImage& e) { e.Sections[2].Size = 53; }, "0.0.0.0"},
        {"record without signature", [](TElfImage& e) { e.Sections[2].Offset -= 4; }, "0.0.0.0"},
    };
    TTempDir dir;
    for (const std::uint8_t elfClass : {1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << ", class " << int(elfClass));
            // The class doubles as the byte order, so the cases run on 32-bit little-endian and
            // 64-bit big-endian images. Each case gets a new image because Spoil changes it.
            TElfImage image = MakeElf(elfClass, elfClass);
            c.Spoil(image);
            EXPECT_EQ(VersionOf(dir.Write("elf", image.Bytes())), c.Expected);
        }
    }
}

#endif

} // namespace
} // namespace vortelle
