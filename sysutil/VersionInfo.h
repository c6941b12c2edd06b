#pragma once

// Version information of executables on a platform without version
// resources. Every executable of the project carries a fixed version record,
// laid out like the Windows fixed file information, in the ELF section
// ".vortelle_version" (see cmake/VersionRecord.cmake). The three steps below
// find that section in any file by parsing its ELF headers (32 and 64 bit,
// either byte order): the size of the version information, reading it, and
// finding the root block "\" in it.
//
// Files are untrusted: every offset is checked against the file's size, sizes
// are capped, only regular files are read and opening never blocks (FIFOs,
// devices). Any failure is reported as "no version information".
//
// On Windows the same three steps read the executable's VERSIONINFO resource
// through the system's GetFileVersionInfoSizeW, GetFileVersionInfoW and
// VerQueryValueW (the file is still opened through TFile first, so only a
// regular file reaches them); the information is then larger than the
// fixed record.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace vortelle {

// Name of the ELF section that holds the version record.
inline constexpr std::string_view VersionSectionName = ".vortelle_version";
// Signature of a fixed version record.
inline constexpr std::uint32_t FixedFileInfoSignature = 0xFEEF04BD;
// Largest version information accepted; a record is 52 bytes.
inline constexpr std::uint32_t MaxVersionInfoSize = 4096;

// The fixed version record, words in host byte order.
struct TFixedFileInfo {
    std::uint32_t dwSignature;
    std::uint32_t dwStrucVersion;
    std::uint32_t dwFileVersionMS;
    std::uint32_t dwFileVersionLS;
    std::uint32_t dwProductVersionMS;
    std::uint32_t dwProductVersionLS;
    std::uint32_t dwFileFlagsMask;
    std::uint32_t dwFileFlags;
    std::uint32_t dwFileOS;
    std::uint32_t dwFileType;
    std::uint32_t dwFileSubtype;
    std::uint32_t dwFileDateMS;
    std::uint32_t dwFileDateLS;
};
inline constexpr std::size_t FixedFileInfoSize = sizeof(TFixedFileInfo);
static_assert(FixedFileInfoSize == 52);

// Size in bytes of the version information of FileName, or 0 when the file has
// none or cannot be read as an ELF file. Never throws.
std::uint32_t GetFileVersionInfoSize(const std::filesystem::path& FileName) noexcept;

// Reads the version information of FileName into Data, whose size must be the
// one GetFileVersionInfoSize gave; the words are stored in host byte order.
// Returns false when the file has no such information (any more) or it does
// not have exactly that size. Never throws.
bool GetFileVersionInfo(const std::filesystem::path& FileName,
                        std::span<std::uint8_t> Data) noexcept;

// Looks up SubBlock in version information read by GetFileVersionInfo. Only
// the root block "\" exists; it yields the fixed version record, which must
// carry its signature. Returns false otherwise.
bool VerQueryValue(std::span<const std::uint8_t> Block, std::u16string_view SubBlock,
                   TFixedFileInfo& Info) noexcept;

} // namespace vortelle
