#pragma once

// Keeps what the process holds in memory (the pass phrase, decrypted text)
// from leaving it through the operating system: no core dump when it
// crashes, no debugger attached by another process.

namespace vortelle {

// Makes this process non-dumpable and sets its core file size limit, soft
// and hard, to zero: a crash writes no core file, and other processes of the
// same user can neither attach a debugger nor read its memory through /proc.
// Called first thing in main, before any setting or file is read. A failure
// is reported once on standard error as "<ProgramName>: cannot switch off core
// dumps: <reason>", and the program goes on. A build configured with
// VORTELLE_ALLOW_CORE_DUMPS=ON changes nothing, so a developer can get a core
// of their own debug build.
//
// On Windows: no crash or critical-error dialog (SetErrorMode), no fault
// report with a dump where the system offers the calls (WerSetFlags,
// WerAddExcludedApplication), and a process DACL that denies reading or
// writing its memory, starting threads in it, suspending it and taking its
// handles to every other process; a failure is reported the same way.
void GuardProcessMemory(const char* ProgramName) noexcept;

} // namespace vortelle
