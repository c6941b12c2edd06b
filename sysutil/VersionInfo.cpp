#include "sysutil/VersionInfo.h"

#include "sysutil/File.h"

#include <array>
#include <bit>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
// The system's own functions have the names of the ones defined here.
#undef GetFileVersionInfoSize
#undef GetFileVersionInfo
#undef VerQueryValue
#endif

namespace vortelle {

#ifdef _WIN32

// The executable's VERSIONINFO resource, read by the system's functions. The
// file is opened through TFile first, so that only a regular file is handed
// to them (a pipe or a device could block the loader). The size the system
// gives includes room it needs for itself, hence a larger cap.
namespace {
constexpr DWORD MaxWindowsVersionInfoSize = 1 << 20;
} // namespace

std::uint32_t GetFileVersionInfoSize(const std::filesystem::path& FileName) noexcept {
    try {
        const TFile file(FileName);
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(file.Path().c_str(), &ignored);
        return size <= MaxWindowsVersionInfoSize ? size : 0;
    } catch (...) {
        return 0;
    }
}

bool GetFileVersionInfo(const std::filesystem::path& FileName,
                        std::span<std::uint8_t> Data) noexcept {
    try {
        const TFile file(FileName);
        DWORD ignored = 0;
        return !Data.empty() &&
               ::GetFileVersionInfoSizeW(file.Path().c_str(), &ignored) == Data.size() &&
               ::GetFileVersionInfoW(file.Path().c_str(), 0, static_cast<DWORD>(Data.size()),
                                     Data.data()) != 0;
    } catch (...) {
        return false;
    }
}

bool VerQueryValue(std::span<const std::uint8_t> Block, std::u16string_view SubBlock,
                   TFixedFileInfo& Info) noexcept {
    if (SubBlock != u"\\" || Block.size() < FixedFileInfoSize) {
        return false;
    }
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(Block.data(), L"\\", &value, &length) || value == nullptr ||
        length < FixedFileInfoSize) {
        return false;
    }
    const auto* const at = static_cast<const std::uint8_t*>(value);
    if (at < Block.data() || at + FixedFileInfoSize > Block.data() + Block.size()) {
        return false;
    }
    TFixedFileInfo info{};
    std::memcpy(&info, at, FixedFileInfoSize);
    if (info.dwSignature != FixedFileInfoSignature) {
        return false;
    }
    Info = info;
    return true;
}

#else

namespace {

// ELF constants (System V ABI, "ELF header" and "Sections").
constexpr std::size_t EI_NIDENT = 16;
constexpr std::uint8_t ELFCLASS32 = 1;
constexpr std::uint8_t ELFCLASS64 = 2;
constexpr std::uint8_t ELFDATA2LSB = 1;
constexpr std::uint8_t ELFDATA2MSB = 2;
constexpr std::uint8_t EV_CURRENT = 1;
constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint16_t SHN_XINDEX = 0xFFFF;

// More sections than any executable has; bounds the work on hostile files.
constexpr std::uint64_t MaxSections = 1u << 16;

// True when [Offset, Offset + Size) lies within [0, Limit), without overflow.
bool InRange(std::uint64_t Offset, std::uint64_t Size, std::uint64_t Limit) noexcept {
    return Offset <= Limit && Size <= Limit - Offset;
}

// Reads the ELF headers of a file. A read error or a file that shrank under
// the reader throws EReadError.
class TElfReader {
public:
    explicit TElfReader(const TFile& File) noexcept : fFile(File), fFileSize(File.Size()) {}

    bool BigEndian() const noexcept { return fBigEndian; }

    // Finds the version section; gives its offset and size in the file.
    bool FindVersionSection(std::uint64_t& Offset, std::uint64_t& Size) {
        if (!ReadHeader()) {
            return false;
        }
        std::uint64_t strOffset = 0;
        std::uint64_t strSize = 0;
        std::uint32_t strType = 0;
        if (!ReadSection(fStrIndex, nullptr, &strType, &strOffset, &strSize, nullptr) ||
            strType == SHT_NOBITS || !InRange(strOffset, strSize, fFileSize)) {
            return false;
        }
        // The name with its terminating NUL must lie inside the string table.
        const std::size_t nameSize = VersionSectionName.size() + 1;
        for (std::uint64_t i = 1; i < fSectionCount; ++i) {
            std::uint32_t name = 0;
            std::uint32_t type = 0;
            std::uint64_t offset = 0;
            std::uint64_t size = 0;
            if (!ReadSection(i, &name, &type, &offset, &size, nullptr)) {
                return false;
            }
            if (!InRange(name, nameSize, strSize)) {
                continue;
            }
            std::array<char, VersionSectionName.size() + 1> buffer{};
            if (!ReadAt(strOffset + name, buffer.data(), buffer.size())) {
                return false;
            }
            if (buffer.back() != '\0' ||
                std::string_view(buffer.data(), VersionSectionName.size()) != VersionSectionName) {
                continue;
            }
            if (type == SHT_NOBITS || !InRange(offset, size, fFileSize)) {
                return false;
            }
            Offset = offset;
            Size = size;
            return true;
        }
        return false;
    }

    // Reads exactly Size bytes at Offset; false when they do not lie inside
    // the file.
    bool ReadAt(std::uint64_t Offset, void* Buffer, std::size_t Size) {
        if (!InRange(Offset, Size, fFileSize)) {
            return false;
        }
        fFile.ReadExactly(Offset, std::span(static_cast<std::uint8_t*>(Buffer), Size));
        return true;
    }

private:
    std::uint64_t Word(const std::uint8_t* P, std::size_t Bytes) const noexcept {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < Bytes; ++i) {
            const std::size_t at = fBigEndian ? i : Bytes - 1 - i;
            value = (value << 8) | P[at];
        }
        return value;
    }
    std::uint64_t Address(const std::uint8_t* P) const noexcept { return Word(P, fIs64 ? 8 : 4); }

    bool ReadHeader() {
        std::array<std::uint8_t, 64> header{};
        if (!ReadAt(0, header.data(), EI_NIDENT)) {
            return false;
        }
        if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F' ||
            header[6] != EV_CURRENT) {
            return false;
        }
        if (header[4] != ELFCLASS32 && header[4] != ELFCLASS64) {
            return false;
        }
        if (header[5] != ELFDATA2LSB && header[5] != ELFDATA2MSB) {
            return false;
        }
        fIs64 = header[4] == ELFCLASS64;
        fBigEndian = header[5] == ELFDATA2MSB;
        const std::size_t headerSize = fIs64 ? 64 : 52;
        if (!ReadAt(0, header.data(), headerSize)) {
            return false;
        }
        // e_shoff, e_shentsize, e_shnum, e_shstrndx.
        const std::uint8_t* tail = header.data() + (fIs64 ? 40 : 32);
        fTableOffset = Address(tail);
        tail += fIs64 ? 8 : 4;
        tail += 4 + 2 + 2 + 2; // e_flags, e_ehsize, e_phentsize, e_phnum
        fEntrySize = Word(tail, 2);
        fSectionCount = Word(tail + 2, 2);
        fStrIndex = Word(tail + 4, 2);

        if (fTableOffset == 0 || fEntrySize < (fIs64 ? 64u : 40u)) {
            return false;
        }
        // Extended numbering: a count or string table index that does not fit
        // the header is kept in section 0 (sh_size and sh_link).
        const std::uint64_t headerCount = fSectionCount;
        if (headerCount == 0 || fStrIndex == SHN_XINDEX) {
            std::uint64_t count = 0;
            std::uint32_t link = 0;
            fSectionCount = 1;
            if (!ReadSection(0, nullptr, nullptr, nullptr, &count, &link)) {
                return false;
            }
            fSectionCount = headerCount != 0 ? headerCount : count;
            if (fStrIndex == SHN_XINDEX) {
                fStrIndex = link;
            }
        }
        return fSectionCount <= MaxSections && fStrIndex < fSectionCount &&
               fSectionCount <= (fFileSize / fEntrySize);
    }

    bool ReadSection(std::uint64_t Index, std::uint32_t* Name, std::uint32_t* Type,
                     std::uint64_t* Offset, std::uint64_t* Size, std::uint32_t* Link) {
        if (Index >= fSectionCount) {
            return false;
        }
        // Index < MaxSections and fEntrySize < 2^16, so the product cannot overflow.
        const std::uint64_t at = Index * fEntrySize;
        if (fTableOffset > UINT64_MAX - at) {
            return false;
        }
        std::array<std::uint8_t, 64> entry{};
        const std::size_t entrySize = fIs64 ? 64 : 40;
        if (!ReadAt(fTableOffset + at, entry.data(), entrySize)) {
            return false;
        }
        const std::uint8_t* p = entry.data();
        if (Name) {
            *Name = static_cast<std::uint32_t>(Word(p, 4));
        }
        if (Type) {
            *Type = static_cast<std::uint32_t>(Word(p + 4, 4));
        }
        // sh_flags, sh_addr, then sh_offset, sh_size, sh_link.
        const std::size_t addressSize = fIs64 ? 8 : 4;
        p += 8 + 2 * addressSize;
        if (Offset) {
            *Offset = Address(p);
        }
        if (Size) {
            *Size = Address(p + addressSize);
        }
        if (Link) {
            *Link = static_cast<std::uint32_t>(Word(p + 2 * addressSize, 4));
        }
        return true;
    }

    const TFile& fFile;
    std::uint64_t fFileSize;
    bool fIs64 = false;
    bool fBigEndian = false;
    std::uint64_t fTableOffset = 0;
    std::uint64_t fEntrySize = 0;
    std::uint64_t fSectionCount = 0;
    std::uint64_t fStrIndex = 0;
};

// Locates the version section of File and checks that its size is one a
// version record can have.
bool LocateVersionInfo(const TFile& File, std::uint64_t& Offset, std::uint64_t& Size,
                       bool& BigEndian) {
    TElfReader reader(File);
    if (!reader.FindVersionSection(Offset, Size)) {
        return false;
    }
    BigEndian = reader.BigEndian();
    return Size >= FixedFileInfoSize && Size <= MaxVersionInfoSize && Size % 4 == 0;
}

} // namespace

// Files are opened through TFile: regular files only, never blocking. A file
// that cannot be opened or read has no version information.
std::uint32_t GetFileVersionInfoSize(const std::filesystem::path& FileName) noexcept {
    try {
        const TFile file(FileName);
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        bool bigEndian = false;
        if (!LocateVersionInfo(file, offset, size, bigEndian)) {
            return 0;
        }
        return static_cast<std::uint32_t>(size);
    } catch (...) {
        return 0;
    }
}

bool GetFileVersionInfo(const std::filesystem::path& FileName,
                        std::span<std::uint8_t> Data) noexcept {
    try {
        const TFile file(FileName);
        // The file is parsed afresh: it may have changed since its size was asked.
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        bool bigEndian = false;
        if (!LocateVersionInfo(file, offset, size, bigEndian) || size != Data.size()) {
            return false;
        }
        file.ReadExactly(offset, Data);
        // The record is a sequence of 32-bit words in the file's byte order.
        const bool hostBig = std::endian::native == std::endian::big;
        if (bigEndian != hostBig) {
            for (std::size_t i = 0; i + 4 <= Data.size(); i += 4) {
                std::swap(Data[i], Data[i + 3]);
                std::swap(Data[i + 1], Data[i + 2]);
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool VerQueryValue(std::span<const std::uint8_t> Block, std::u16string_view SubBlock,
                   TFixedFileInfo& Info) noexcept {
    if (SubBlock != u"\\" || Block.size() < FixedFileInfoSize) {
        return false;
    }
    TFixedFileInfo info{};
    std::memcpy(&info, Block.data(), FixedFileInfoSize);
    if (info.dwSignature != FixedFileInfoSignature) {
        return false;
    }
    Info = info;
    return true;
}

#endif

} // namespace vortelle
